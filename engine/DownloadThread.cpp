#include "DownloadThread.h"

DownloadThread downloadThread;

namespace
{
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
