/*
 * Checks the state that DownloadThread keeps for its work: the values a fresh instance and the
 * global instance start with, how status messages are appended or replaced, and how a status
 * update uses stateLock and writingStatus. A status update must hold stateLock and raise
 * writingStatus only while its callback runs, so a poller's try-lock fails during the update and
 * succeeds once it returns.
 */
#include "DownloadThread.h"
#include "StatusMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (DownloadState, FreshInstanceHoldsTheInitialValues)
{
    const DownloadThread state;

    EXPECT_FALSE (state.writingStatus);
    EXPECT_TRUE (state.statusText.isEmpty());
    EXPECT_EQ (state.currentBundle, 1);
    EXPECT_EQ (state.bundleCount, 0);
    EXPECT_EQ (state.fileCount, 0);
    EXPECT_EQ (state.doneCount, 0);
    EXPECT_EQ (state.convertedCount, 0);
    EXPECT_EQ (state.libraryPrefix, "qvl");
    EXPECT_TRUE (state.extractError.isEmpty());
    EXPECT_TRUE (state.destFolder.isEmpty());
    EXPECT_EQ (state.outputFormat, 1);
    EXPECT_TRUE (state.stepOk);
    EXPECT_EQ (state.getThreadName(), "Download thread");
    EXPECT_FALSE (state.isThreadRunning());
}

TEST (DownloadState, TheGlobalInstanceStartsIdle)
{
    EXPECT_FALSE (downloadThread.isThreadRunning());
    EXPECT_EQ (downloadThread.getThreadName(), "Download thread");
}

TEST (DownloadState, MessagesAppendWithNothingBetweenAndReplaceWhole)
{
    DownloadThread state;

    state.appendStatus (StatusMessages::noDestinationFolder);
    state.appendStatus (StatusMessages::downloadingBundle (state.libraryPrefix, 1, 2));
    state.appendStatus (StatusMessages::downloadProgressDot);
    // Appended messages are joined with no separator. Each message therefore carries its own line
    // end where it needs one, and this expected text is the three messages laid end to end.
    EXPECT_EQ (state.statusText, "No destinaation folder, abortingDownloading qvl bundle 1/2 .");

    state.replaceStatus (StatusMessages::contactingServer);
    EXPECT_EQ (state.statusText, "Contacting server ...\n");
    // Replacing drops everything appended before it and leaves the write guard lowered.
    EXPECT_FALSE (state.writingStatus);
}

TEST (DownloadState, TheGuardIsRaisedOnlyInsideAnUpdateAndThePollsTryLockFailsMeanwhile)
{
    DownloadThread state;
    std::atomic<bool> inside { false }, release { false };
    bool guardSeenInside = false;

    // The engine thread waits inside the update until release is set, so the main thread can probe
    // the lock while the update is known to be running.
    std::thread engine ([&]
    {
        state.statusUpdate ([&]
        {
            guardSeenInside = state.writingStatus;
            inside = true;
            while (! release)
                std::this_thread::yield();
            state.statusText += "x";
        });
    });

    while (! inside)
        std::this_thread::yield();

    {
        // This is a try-lock, not a blocking lock. A blocking lock would wait for the update to
        // end, which only happens after release is set below, so the test would never finish.
        const juce::ScopedTryLock poll (state.stateLock);
        EXPECT_FALSE (poll.isLocked());
    }

    release = true;
    engine.join();

    // After the join the update has returned, so the lock must be free, the guard lowered and the
    // callback's text kept.
    const juce::ScopedTryLock poll (state.stateLock);
    ASSERT_TRUE (poll.isLocked());
    EXPECT_TRUE (guardSeenInside);
    EXPECT_FALSE (state.writingStatus);
    EXPECT_EQ (state.statusText, "x");
}
