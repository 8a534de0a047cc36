/*
 * Tests JobShutdown with two small juce::Thread subclasses. BusyJob watches only the clock and
 * ignores stop requests until its time is up. WaitingJob sits in a 60-second wait that
 * requestStopAndWait cuts short. requestStopAndWait returns true once the thread has ended, and
 * false if the thread outlives its bound; that thread keeps running with its stop flag set. The
 * last test ends the process in a child and checks the counters it saved.
 */
#include "AppTestSupport.h"
#include "JobShutdown.h"

#include <atomic>

namespace
{
    /** A job that ignores stop requests for a while, as a download or a conversion does. */
    class BusyJob final : public juce::Thread
    {
    public:
        explicit BusyJob (int busyMs) : juce::Thread ("busy job"), busyFor (busyMs) {}
        // A negative timeout makes stopThread wait without limit, so the object is never destroyed
        // while run is still active.
        ~BusyJob() override { stopThread (-1); }

        void run() override
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) busyFor;

            // The loop never checks threadShouldExit, so a stop request cannot shorten the busy
            // period.
            while (juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);

            finished = true;
        }

        std::atomic<bool> finished { false };

    private:
        const int busyFor;
    };

    /** A job in a wait that a stop request cuts short, as the job's initial wait is. */
    class WaitingJob final : public juce::Thread
    {
    public:
        WaitingJob() : juce::Thread ("waiting job") {}
        ~WaitingJob() override { stopThread (-1); }

        void run() override
        {
            wait (60000);
            stopSeen = threadShouldExit();
        }

        std::atomic<bool> stopSeen { false };
    };
}

using JobShutdownTest = AppTest;

TEST_F (JobShutdownTest, AnIdleThreadNeedsNoWait)
{
    BusyJob job (0);
    EXPECT_TRUE (JobShutdown::requestStopAndWait (job));
}

TEST_F (JobShutdownTest, AJobInItsWaitIsWokenAndEnds)
{
    WaitingJob job;
    job.startThread();

    EXPECT_TRUE (JobShutdown::requestStopAndWait (job));
    EXPECT_TRUE (job.stopSeen);
}

TEST_F (JobShutdownTest, AJobThatOutlivesTheBoundIsLeftRunningNotKilled)
{
    // The test relies on 3000 ms outlasting the bound that requestStopAndWait waits.
    BusyJob job (3000);
    job.startThread();

    EXPECT_FALSE (JobShutdown::requestStopAndWait (job));
    EXPECT_TRUE (job.isThreadRunning());
    EXPECT_TRUE (job.threadShouldExit());

    EXPECT_TRUE (job.waitForThreadToExit (10000));
    EXPECT_TRUE (job.finished) << "the job ran to its own end";
}

TEST_F (JobShutdownTest, EndingTheProcessUnderARunningJobExitsZeroWithTheCountersWritten)
{
    home.writeSettings ([] { juce::StringPairArray v; v.set ("destFolder", "/x/qvl"); v.set ("qvl_done", "1"); return v; }());

    // EXPECT_EXIT runs the block in a child process that must exit with code 0; the parent then
    // reads the same home file, so the values below are what the child saved.
    EXPECT_EXIT ({
        DownloadThread state;
        state.doneCount = 4;
        state.convertedCount = 12;
        JobShutdown::endProcessKeepingTheCounters (state);
    }, ::testing::ExitedWithCode (0), "");

    const auto values = home.readSettings();
    EXPECT_EQ (values["destFolder"], "/x/qvl");
    // The child's 4 and 12 replace the stored 1 and the missing converted count, while the folder
    // written beforehand survives.
    EXPECT_EQ (values["qvl_done"], "4");
    EXPECT_EQ (values["qvl_converted"], "12");
}
