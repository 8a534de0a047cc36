#pragma once

#include <juce_core/juce_core.h>

/** Downloads one bundle archive into a file and waits for the copy to end, either through the
    engine's bundle download task (what the job starts for every bundle) or through a bare
    juce::URL::downloadToFile, the framework's own download, on the same URL.

    Both are polled every millisecond rather than every 500 ms as the job does, so that the time
    measured is the copy's and not the poll's.
*/
class DownloadRun final
{
public:
    /** The request URL of bundle n, as the job builds it. */
    static juce::URL bundleUrl (int bundle);

    /** Answers true when the download finished without an error. */
    static bool throughEngine (const juce::URL& url, const juce::File& target);
    static bool throughFramework (juce::URL url, const juce::File& target);

private:
    template <typename Task>
    static bool waitUntilFinished (Task& task);
};
