/*
 * Runs one bundle download either through the engine's BundleDownloadTask or through the
 * framework's downloadToFile, and waits for both with the same 1 ms poll. The URL is built from
 * the shared download state's library prefix, as the job builds it.
 */
#include "DownloadRun.h"

#include "BundleDownloadTask.h"
#include "ContentServer.h"
#include "DownloadThread.h"

namespace
{
    constexpr int pollIntervalMs = 1;
}

juce::URL DownloadRun::bundleUrl (int bundle)
{
    return juce::URL (ContentServer::bundleUrl (downloadThread.libraryPrefix, bundle));
}

template <typename Task>
bool DownloadRun::waitUntilFinished (Task& task)
{
    while (! task.isFinished())
        juce::Thread::sleep (pollIntervalMs);

    return ! task.hadError();
}

bool DownloadRun::throughEngine (const juce::URL& url, const juce::File& target)
{
    auto task = BundleDownloadTask::start (url, target);
    return task != nullptr && waitUntilFinished (*task);
}

bool DownloadRun::throughFramework (juce::URL url, const juce::File& target)
{
    auto task = url.downloadToFile (target, juce::URL::DownloadTaskOptions());
    return task != nullptr && waitUntilFinished (*task);
}
