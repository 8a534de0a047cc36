#include "DownloadThread.h"

DownloadThread downloadThread;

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
