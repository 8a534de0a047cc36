#include "JobShutdown.h"

#include <cstdlib>

namespace JobShutdown
{
    bool requestStopAndWait (juce::Thread& job)
    {
        if (! job.isThreadRunning())
            return true;

        job.signalThreadShouldExit();
        job.notify();
        return job.waitForThreadToExit (stopWaitMs);
    }

    UserSettings::Counters currentCounters (DownloadThread& state)
    {
        const juce::ScopedLock sl (state.stateLock);
        return { state.doneCount, state.convertedCount };
    }

    void endProcessKeepingTheCounters (DownloadThread& state)
    {
        // Never released: the job blocks at its next change of the log or a counter, so the
        // counters written here stay the ones that match the files on disk.
        state.stateLock.enter();

        juce::ApplicationProperties settings;
        settings.setStorageParameters (UserSettings::options());
        UserSettings::storeCounters (settings, state.libraryPrefix, { state.doneCount, state.convertedCount });
        settings.saveIfNeeded();
        std::_Exit (0);
    }
}
