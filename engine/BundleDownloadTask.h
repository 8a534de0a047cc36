#pragma once

#include <juce_core/juce_core.h>

/** Copies one bundle archive from the content server into a file, on a thread of its own
    ("DownloadTask thread"), for a caller that polls it.

    The task closes the file and settles the error flag before it publishes the finished flag,
    so a caller that sees isFinished() true also sees the final hadError() and the whole file.
*/
class BundleDownloadTask final
{
public:
    /** Opens the target file (deleting any old one) and sends the request, blocking until the
        response headers arrive. Answers nullptr when the target cannot be opened (then no request
        is made) or when no response arrives (the empty target file stays behind).
    */
    static std::unique_ptr<BundleDownloadTask> start (const juce::URL& url, const juce::File& target);

    /** Asks an unfinished copy to stop and waits for its thread to end. */
    ~BundleDownloadTask();

    bool isFinished() const noexcept;

    /** Meaningful once finished: true when the copy stopped short, a write failed or it was stopped. */
    bool hadError() const noexcept;

private:
    BundleDownloadTask();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleDownloadTask)
};
