#include "DownloadThread.h"

#include "BoundedJsonAnswer.h"
#include "BundleDownloadTask.h"
#include "BundleExtractor.h"
#include "ContentServer.h"
#include "HttpsRequest.h"
#include "StatusMessages.h"

#include <limits>

DownloadThread downloadThread;

namespace
{
    constexpr int bundleInfoConnectionTimeoutMs = 10000;
    constexpr int initialWaitMs = 2000;
    constexpr int downloadPollMs = 500;
    constexpr const char* archiveFileName = "tmp.zip";

    /** The poll's rule: never wait for the engine, and never read in the middle of one of its
        changes. Answers read()'s result, or nothing when the lock is held or writingStatus raised.
    */
    template <typename Read>
    auto tryCopy (const DownloadThread& state, Read&& read) -> std::optional<decltype (read())>
    {
        const juce::ScopedTryLock tl (state.stateLock);

        if (! tl.isLocked() || state.writingStatus)
            return std::nullopt;

        return read();
    }
}

DownloadThread::DownloadThread()
    : juce::Thread ("Download thread")
{
}

// Stopping is the window's business (it bounds the wait); by the time static destruction gets
// here the thread has ended.
DownloadThread::~DownloadThread() = default;

//==============================================================================
void DownloadThread::appendStatus (const juce::String& message)
{
    statusUpdate ([&] { statusText += message; });
}

void DownloadThread::replaceStatus (const juce::String& message)
{
    statusUpdate ([&] { statusText = message; });
}

std::optional<juce::String> DownloadThread::tryCopyStatusText() const
{
    return tryCopy (*this, [this] { return statusText; });
}

std::optional<DownloadThread::Counters> DownloadThread::tryCopyCounters() const
{
    return tryCopy (*this, [this] { return Counters { doneCount, convertedCount }; });
}

//==============================================================================
juce::var DownloadThread::getJSONURL (juce::String url)
{
    const auto stream = HttpsRequest::open (juce::URL (url), bundleInfoConnectionTimeoutMs);

    // A transfer that failed after its status line (cut off short of its length) is no answer.
    if (stream == nullptr || stream->isError())
        return {};

    // The status code is not looked at: an error page is parsed like any other body.
    return BoundedJsonAnswer::read (*stream);
}

//==============================================================================
// Every message is its own status update (appendStatus, replaceStatus, statusUpdate), so the
// state lock is never held across the query, the wait, a download, an extraction or the
// conversion.
void DownloadThread::run()
{
    stepOk = true;

    if (! openJob() || ! readBundleInfo())
        return;

    waitBeforeDownloading();
    downloadRemainingBundles();
    finishJob();
}

bool DownloadThread::openJob()
{
    bool hasFolder = false;

    statusUpdate ([this, &hasFolder]
    {
        hasFolder = destFolder.isNotEmpty();

        if (hasFolder)
            statusText = StatusMessages::contactingServer;
        else
            statusText += StatusMessages::noDestinationFolder;
    });

    return hasFolder;
}

bool DownloadThread::readBundleInfo()
{
    const auto info = getJSONURL (ContentServer::bundleInfoUrl());

    // Only the presence of "res" marks a usable answer; its value means nothing to the job.
    if (! info.hasProperty ("res"))
    {
        appendStatus (StatusMessages::couldNotContactServer);
        return false;
    }

    bundleCount = info.getProperty ("bundlecount", 0);
    fileCount = info.getProperty ("filecount", 0);
    return true;
}

void DownloadThread::waitBeforeDownloading()
{
    appendStatus (StatusMessages::downloadingInFolder (destFolder));

    // Ends early on a stop request: stopThread signals this event after raising its flag.
    wait (initialWaitMs);
}

void DownloadThread::downloadRemainingBundles()
{
    // A counter at the top of the int range must not overflow into a negative bundle number.
    currentBundle = doneCount < std::numeric_limits<int>::max() ? doneCount + 1 : doneCount;

    while (! threadShouldExit() && currentBundle <= bundleCount && stepOk)
    {
        stepOk = downloadBundle (currentBundle);
        countBundle();
        ++currentBundle;
    }
}

bool DownloadThread::downloadBundle (int bundle)
{
    appendStatus (StatusMessages::downloadingBundle (libraryPrefix, bundle, bundleCount));

    const juce::URL url (ContentServer::bundleUrl (libraryPrefix, bundle));
    const juce::File folder (destFolder);
    const auto archive = folder.getChildFile (archiveFileName);

    // A folder that cannot be made shows up as a download that cannot start.
    folder.createDirectory();
    archive.deleteFile();

    const auto task = BundleDownloadTask::start (url, archive);

    if (task == nullptr)
    {
        appendStatus (StatusMessages::couldNotCreateTask);
        return false;
    }

    while (! task->isFinished())
    {
        appendStatus (StatusMessages::downloadProgressDot);
        sleep (downloadPollMs);
    }

    if (task->hadError())
    {
        appendStatus (StatusMessages::downloadTaskFailed);
        return false;
    }

    appendStatus (StatusMessages::decompressingBundle);
    return installArchive (archive, folder);
}

bool DownloadThread::installArchive (const juce::File& archive, const juce::File& folder)
{
    auto result = juce::Result::ok();

    {
        BundleExtractor extractor (archive);

        // What is not a zip archive (an error page, a cut-off file) stays on disk until the next attempt.
        if (! extractor.hasEntries())
        {
            appendStatus (StatusMessages::corruptArchive);
            return false;
        }

        result = extractor.extractTo (folder);
    }

    archive.deleteFile();

    if (result.wasOk())
        return true;

    extractError = result.getErrorMessage();

    statusUpdate ([this]
    {
        statusText += StatusMessages::extractFailed;
        statusText += extractError;
    });

    return false;
}

void DownloadThread::countBundle()
{
    // An update of its own after every bundle, failed ones too, so the poll never sees the
    // counter change in the middle of a message.
    statusUpdate ([this]
    {
        if (stepOk)
            ++doneCount;
    });
}

void DownloadThread::finishJob()
{
    if (! stepOk)
    {
        // The next job fetches the last completed bundle again before it retries the failed one.
        statusUpdate ([this]
        {
            statusText += StatusMessages::bundleFailed;
            doneCount = juce::jmax (doneCount - 1, 0);
        });
        return;
    }

    if (doneCount < bundleCount)
    {
        appendStatus (StatusMessages::downloadStopped);
        return;
    }

    finishComplete();
}

void DownloadThread::finishComplete()
{
    appendStatus (StatusMessages::downloadComplete);

    if (readOutputFormat() == flacFormat)
    {
        appendStatus (StatusMessages::userGuideAt (destFolder));
        return;
    }

    appendStatus (StatusMessages::convertingToWav);

    // The conversion writes its own failure message; nothing follows it.
    if (flac2Wav())
        replaceStatus (StatusMessages::doneDownloading (destFolder));
}

int DownloadThread::readOutputFormat()
{
    // The click handler may change the format while the bundles download.
    const juce::ScopedLock sl (stateLock);
    return outputFormat;
}
