#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Copies one bundle archive from the content server into a file, on a thread of its own
    ("DownloadTask thread"), for a caller that polls it.

    The task closes the file and settles the error flag before it publishes the finished flag,
    so a caller that sees isFinished() true also sees the final hadError() and the whole file.
    It reads the stream in blocks of 256 KiB and writes the file in chunks of 32 KiB through a
    32 KiB file buffer.
*/
class BundleDownloadTask final : private juce::Thread
{
public:
    /** How long the server may keep the transfer idle (no connection, no answer, or a body at
        under 100 bytes a second) before the download fails. The product always uses this.
    */
    static constexpr int defaultStallTimeoutMs = 60000;

    /** Opens the target file (deleting any old one) and sends the request, following redirects
        only to https (see HttpsRequest), blocking until the response headers arrive. Answers
        nullptr when the target cannot be opened (then no request is made) or when no answer
        arrives: no response, a redirect away from https, a redirect whose Location the framework
        does not let through, or a sixth redirect (the empty target file stays behind).
        stallTimeoutMs applies to each hop and is rounded up to whole seconds.
    */
    static std::unique_ptr<BundleDownloadTask> start (const juce::URL& url, const juce::File& target,
                                                      int stallTimeoutMs = defaultStallTimeoutMs);

    /** Asks an unfinished copy to stop, cancels the transfer and waits for its thread to end. */
    ~BundleDownloadTask() override;

    bool isFinished() const noexcept;

    /** Meaningful once finished: true when the copy stopped short, a write failed or it was stopped. */
    bool hadError() const noexcept;

private:
    BundleDownloadTask (std::unique_ptr<juce::WebInputStream> response, std::unique_ptr<juce::FileOutputStream> file);

    void run() override;
    bool copyBody();
    bool writeToFile (int bytesRead);
    bool closeFile();
    int nextReadSize() const noexcept;

    std::unique_ptr<juce::WebInputStream> stream;   // read by the task's thread; cancelled by the owner
    std::unique_ptr<juce::FileOutputStream> output; // the task's thread only, once started
    const juce::int64 announcedLength;              // negative when the response gave no Content-Length
    juce::int64 bytesCopied = 0;
    juce::HeapBlock<char> buffer;                   // one read block

    std::atomic<bool> error { false };
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleDownloadTask)
};
