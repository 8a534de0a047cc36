#pragma once

#include "MainComponentTestAccess.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

using Access = MainComponentTestAccess;

/** Puts the shared download state back to a fresh instance's values. */
inline void resetDownloadState()
{
    const juce::ScopedLock sl (downloadThread.stateLock);
    downloadThread.writingStatus  = false;
    downloadThread.statusText     = {};
    downloadThread.doneCount      = 0;
    downloadThread.convertedCount = 0;
    downloadThread.destFolder     = {};
    downloadThread.outputFormat   = DownloadThread::wavFormat;
}

/** Every test of the application gets its own home and a fresh download state. */
class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (downloadThread.isThreadRunning());
        resetDownloadState();
    }

    void TearDown() override
    {
        EXPECT_TRUE (downloadThread.waitForThreadToExit (10000));
        resetDownloadState();
    }

    TemporaryHome home;
};

/** Holds the state lock on the message thread. A job started meanwhile stops at its first
    status update and stays running, while the window's code, on this same thread, still takes
    the (recursive) lock. On release the job finds no folder, so it ends at once with its
    no-destination message and needs no network; it is then waited for.
*/
class JobHeldAtItsStart final
{
public:
    JobHeldAtItsStart()   { downloadThread.stateLock.enter(); }

    ~JobHeldAtItsStart()
    {
        downloadThread.destFolder = {};
        downloadThread.stateLock.exit();
        downloadThread.waitForThreadToExit (10000);
    }

    JUCE_DECLARE_NON_COPYABLE (JobHeldAtItsStart)
};

/** Tells whether startThread launched a job: a launch clears the thread's stop request,
    whatever the job then does, so a request raised beforehand and found cleared afterwards
    means a job was started.
*/
class StartWatch final
{
public:
    StartWatch()                    { downloadThread.signalThreadShouldExit(); }
    bool jobStarted() const         { return ! downloadThread.threadShouldExit(); }

    JUCE_DECLARE_NON_COPYABLE (StartWatch)
};
