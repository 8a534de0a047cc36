/*
 * Checks how MainComponent's tick polls the shared downloadThread state. Each tick copies
 * statusText into the log editor and compares doneCount and convertedCount with the counters it
 * last polled, writing both to the user settings when either differs. A tick takes stateLock only
 * if it is free, and it skips everything while writingStatus is raised. The tests set the engine
 * state under the same lock the engine uses, then drive ticks by hand or through the message loop,
 * and last check what the component stores when it is destroyed.
 */
#include "AppTestSupport.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using StatusPollTest = AppTest;

namespace
{
    /** Holds the state lock on a thread of its own, as the engine does during a change. */
    class LockHeldElsewhere final
    {
    public:
        // Returns only once the holder thread has stateLock, so any tick run while this object
        // lives meets a busy lock.
        LockHeldElsewhere()
            : holder ([this]
              {
                  // stateLock is taken before held is set, so by the time the constructor sees
                  // held the lock is surely owned by the other thread.
                  const juce::ScopedLock sl (downloadThread.stateLock);
                  std::unique_lock<std::mutex> l (mutex);
                  held = true;
                  changed.notify_all();
                  // The holder keeps stateLock until the destructor raises released, and the wait
                  // frees the mutex so the destructor can set it.
                  changed.wait (l, [this] { return released; });
              })
        {
            std::unique_lock<std::mutex> l (mutex);
            changed.wait (l, [this] { return held; });
        }

        ~LockHeldElsewhere()
        {
            {
                const std::lock_guard<std::mutex> l (mutex);
                // Set under the mutex so the holder cannot check its predicate between the write
                // and the notify and then sleep forever.
                released = true;
            }

            changed.notify_all();
            // Joining guarantees stateLock is released before the destructor returns, so the next
            // tick in the test can take it.
            holder.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, released = false;
        // Declared last on purpose: members are built in declaration order, and the thread's
        // lambda uses mutex, changed, held and released the moment it starts.
        std::thread holder;
    };

    // Writes all four fields under one hold of stateLock, as the engine does, so no tick can see a
    // mix of old and new values.
    void setEngineState (const juce::String& status, int done, int converted, bool writing = false)
    {
        const juce::ScopedLock sl (downloadThread.stateLock);
        downloadThread.statusText = status;
        downloadThread.doneCount = done;
        downloadThread.convertedCount = converted;
        downloadThread.writingStatus = writing;
    }

    void setWritingStatus (bool raised)
    {
        const juce::ScopedLock sl (downloadThread.stateLock);
        downloadThread.writingStatus = raised;
    }
}

// With the status left empty, a tick leaves the user's edited text and selection alone, and
// unchanged counters schedule no save.
TEST_F (StatusPollTest, AnEmptyStatusLeavesTheInstructionsAndTheUsersEdits)
{
    MainComponent component;
    auto& log = Access::logEditor (component);

    log.setText (MainComponent::instructionsText() + " typed by the user");
    log.setHighlightedRegion ({ 3, 10 });
    Access::tick (component);

    EXPECT_EQ (log.getText(), MainComponent::instructionsText() + " typed by the user");
    EXPECT_EQ (log.getHighlightedRegion(), juce::Range<int> (3, 10));
    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());
}

// Each poll replaces the whole log, not appends to it: text the user inserted and a selection are
// dropped, and the caret ends after the last character.
TEST_F (StatusPollTest, TheLogBecomesTheWholeStatusWithTheCaretAtTheEnd)
{
    MainComponent component;
    auto& log = Access::logEditor (component);

    setEngineState ("Contacting server ...\n", 0, 0);
    Access::tick (component);
    EXPECT_EQ (log.getText(), "Contacting server ...\n");
    EXPECT_EQ (log.getCaretPosition(), log.getTotalNumChars());

    log.insertTextAtCaret ("user text");
    log.setHighlightedRegion ({ 0, 5 });
    setEngineState ("Contacting server ...\nDownloading qvl bundle 1/2 .", 0, 0);
    Access::tick (component);

    EXPECT_EQ (log.getText(), "Contacting server ...\nDownloading qvl bundle 1/2 .");
    EXPECT_TRUE (log.getHighlightedRegion().isEmpty());
    EXPECT_EQ (log.getCaretPosition(), log.getTotalNumChars());
}

// The first tick meets a held lock and the second a raised writingStatus; neither touches the log
// or the counters. lastDoneCount stays 0, so the third tick still sees 3 against 0 and writes both
// counters, even though converted is unchanged.
TEST_F (StatusPollTest, ABusyEngineMakesTheTickSkipEverythingWithoutWaitingAndTheNextTickCatchesUp)
{
    MainComponent component;
    auto& log = Access::logEditor (component);
    const auto instructions = log.getText();

    setEngineState ("Downloading qvl bundle 3/4 ", 3, 0);

    {
        const LockHeldElsewhere engine;
        Access::tick (component); // returning here at all shows that it did not wait
    }

    EXPECT_EQ (log.getText(), instructions);
    EXPECT_EQ (Access::lastDoneCount (component), 0);
    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());

    setWritingStatus (true);
    Access::tick (component);
    EXPECT_EQ (log.getText(), instructions);
    EXPECT_EQ (Access::lastDoneCount (component), 0);
    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());

    setWritingStatus (false);
    Access::tick (component);
    EXPECT_EQ (log.getText(), "Downloading qvl bundle 3/4 ");
    EXPECT_EQ (Access::lastDoneCount (component), 3);
    EXPECT_EQ (Access::userSettings (component).getValue ("qvl_done"), "3");
    EXPECT_EQ (Access::userSettings (component).getValue ("qvl_converted"), "0");
}

// Table traced from a load of done 2 and converted 5: (2,5) matches and writes nothing, (3,5)
// writes both values, (3,6) writes both, (2,6) counts as a change even though it goes down, and
// (2,6) again writes nothing.
TEST_F (StatusPollTest, CountersAreWrittenTogetherWhenEitherChanged)
{
    struct Step { const char* what; int done, converted; bool written; };
    const std::vector<Step> steps {
        { "nothing changed since the load", 2, 5, false },
        { "a bundle completed", 3, 5, true },
        { "only the converted counter", 3, 6, true },
        { "the done counter steps back", 2, 6, true },
        { "same again", 2, 6, false },
    };

    // The file exists before the component is built, so the load starts the last-polled counters
    // at 2 and 5.
    home.writeSettings ([] { juce::StringPairArray v; v.set ("qvl_done", "2"); v.set ("qvl_converted", "5"); return v; }());
    MainComponent component;
    auto& settings = Access::userSettings (component);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        settings.setNeedsToBeSaved (false);
        settings.setValue ("qvl_done", "untouched");
        settings.setValue ("qvl_converted", "untouched");
        // Cleared again after the sentinel writes, so needsToBeSaved afterwards can only come from
        // the tick itself.
        settings.setNeedsToBeSaved (false);

        setEngineState ("log", step.done, step.converted);
        Access::tick (component);

        EXPECT_EQ (Access::lastDoneCount (component), step.done);
        EXPECT_EQ (Access::lastConvertedCount (component), step.converted);

        if (step.written)
        {
            EXPECT_EQ (settings.getValue ("qvl_done"), juce::String (step.done));
            EXPECT_EQ (settings.getValue ("qvl_converted"), juce::String (step.converted));
            EXPECT_TRUE (settings.needsToBeSaved());
        }
        else
        {
            EXPECT_EQ (settings.getValue ("qvl_done"), "untouched");
            EXPECT_EQ (settings.getValue ("qvl_converted"), "untouched");
        }
    }
}

// Only the values seen at tick time count: 1 followed by 0 looks the same as the starting 0, so
// the key is never even created.
TEST_F (StatusPollTest, ACounterThatChangesAndChangesBackBetweenTicksIsNeverWritten)
{
    MainComponent component;

    setEngineState ("log", 1, 0);
    setEngineState ("log", 0, 0);
    Access::tick (component);

    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());
    EXPECT_FALSE (Access::userSettings (component).containsKey ("qvl_done"));
}

TEST_F (StatusPollTest, TheTimerPollsEveryHalfSecondAndTheFileFollows)
{
    MainComponent component;
    setEngineState ("Download is complete! \n", 4, 0);

    // 1200 ms is enough for the half-second timer to fire at least twice without any manual tick.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);

    EXPECT_EQ (Access::logEditor (component).getText(), "Download is complete! \n");
    EXPECT_EQ (Access::lastDoneCount (component), 4);
    // The settings save waits out a 3000 ms delay after the change, so after about 1.2 s no file
    // exists yet.
    EXPECT_FALSE (home.settingsFile().exists()) << "the save waits for its delay";

    // Another 3500 ms takes the total well past the 3000 ms save delay, so the file now holds the
    // count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3500);
    EXPECT_EQ (home.readSettings()["qvl_done"], "4");
}

// Destroying the component reads the counters as they stand, 3 and 17, instead of the 2 and 0 from
// its last poll, and they reach the file by the time it is gone.
TEST_F (StatusPollTest, ShutdownStoresTheCountersAsTheyStandNotAsLastPolled)
{
    {
        MainComponent component;
        setEngineState ("log", 2, 0);
        Access::tick (component);
        setEngineState ("log", 3, 17);
    }

    EXPECT_EQ (home.readSettings()["qvl_done"], "3");
    EXPECT_EQ (home.readSettings()["qvl_converted"], "17");
}
