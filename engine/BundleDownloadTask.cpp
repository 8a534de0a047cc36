#include "BundleDownloadTask.h"

#include "HeapReuse.h"
#include "HttpsRequest.h"

namespace
{
    // The file is written in chunks of this size, through a file buffer of the same size.
    constexpr int fileChunkSize = 32768;

    // The stream is read in larger blocks: the framework's curl stream moves everything still
    // buffered to the front of its buffer on every read, so small reads cost more the further the
    // reader has fallen behind the network.
    constexpr int readBlockSize = 8 * fileChunkSize;

    std::unique_ptr<juce::FileOutputStream> openEmptyTarget (const juce::File& target)
    {
        // The archive always goes into a new file: an old one that cannot be removed would be appended to.
        if (target.exists() && ! target.deleteFile())
            return nullptr;

        auto file = std::make_unique<juce::FileOutputStream> (target, fileChunkSize);

        if (! file->openedOk())
            return nullptr;

        return file;
    }
}

//==============================================================================
std::unique_ptr<BundleDownloadTask> BundleDownloadTask::start (const juce::URL& url, const juce::File& target,
                                                                int stallTimeoutMs)
{
    // The framework's stream reallocates its buffer for every piece received and every read.
    HeapReuse::keepFreedMemory();

    auto file = openEmptyTarget (target);

    if (file == nullptr)
        return nullptr;

    // The framework turns the connection time-out into an abort as well when the transfer stays
    // under 100 bytes a second for as long, so a server that stalls cannot hold the download for good.
    auto response = HttpsRequest::open (url, stallTimeoutMs);

    if (response == nullptr)
        return nullptr; // the file is closed here and stays behind, empty

    std::unique_ptr<BundleDownloadTask> task (new BundleDownloadTask (std::move (response), std::move (file)));
    task->startThread();
    return task;
}

BundleDownloadTask::BundleDownloadTask (std::unique_ptr<juce::WebInputStream> response,
                                        std::unique_ptr<juce::FileOutputStream> file)
    : juce::Thread ("DownloadTask thread"),
      stream (std::move (response)),
      output (std::move (file)),
      announcedLength (stream->getTotalLength()),
      buffer ((size_t) readBlockSize)
{
}

BundleDownloadTask::~BundleDownloadTask()
{
    if (! isFinished())
    {
        signalThreadShouldExit();
        stream->cancel(); // wakes a read that waits on the server
    }

    stopThread (-1);
}

bool BundleDownloadTask::isFinished() const noexcept
{
    return finished.load (std::memory_order_acquire);
}

bool BundleDownloadTask::hadError() const noexcept
{
    return error.load (std::memory_order_acquire);
}

//==============================================================================
void BundleDownloadTask::run()
{
    const auto copied = copyBody();
    const auto closed = closeFile();
    const auto shortOfAnnounced = announcedLength >= 0 && bytesCopied < announcedLength;

    error.store (! copied || ! closed || threadShouldExit() || shortOfAnnounced, std::memory_order_relaxed);
    finished.store (true, std::memory_order_release);
}

bool BundleDownloadTask::copyBody()
{
    while (! threadShouldExit() && (announcedLength < 0 || bytesCopied < announcedLength))
    {
        const auto bytesRead = stream->read (buffer.get(), nextReadSize());

        if (bytesRead <= 0)
            break; // the body is exhausted or the connection ended

        if (! writeToFile (bytesRead))
            return false;

        bytesCopied += bytesRead;
    }

    return true;
}

bool BundleDownloadTask::writeToFile (int bytesRead)
{
    for (int written = 0; written < bytesRead; written += fileChunkSize)
        if (! output->write (buffer.get() + written, (size_t) juce::jmin (fileChunkSize, bytesRead - written)))
            return false;

    return true;
}

bool BundleDownloadTask::closeFile()
{
    // A failure of the last flush would otherwise go unnoticed and leave a short file behind.
    output->flush();
    const auto ok = output->getStatus().wasOk();
    output.reset();
    return ok;
}

int BundleDownloadTask::nextReadSize() const noexcept
{
    if (announcedLength < 0)
        return readBlockSize;

    return (int) juce::jmin ((juce::int64) readBlockSize, announcedLength - bytesCopied);
}
