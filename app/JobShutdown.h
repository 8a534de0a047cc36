#pragma once

#include "DownloadThread.h"
#include "UserSettings.h"

/** How the application ends while a download job may still run.

    The framework's timed stopThread kills a thread that has not ended in time, which can leave
    the process aborted (a thread killed inside the HTTP client takes the process with it), and
    the Thread destructor waits without a limit. So the job is never killed: it is asked to stop
    and waited for with a bound. A job still running after that is left alone until the settings
    are written, and then the process ends at once with status 0, holding the state lock so that
    the job counts nothing more, and without running static destructors, so that no member of
    downloadThread is released under the running job.

    What such an end leaves behind, a resumed run repairs: a bundle counts as done only after it
    is extracted, so a half-downloaded "tmp.zip" or a partly extracted bundle is fetched again, and
    a FLAC source is deleted only once its WAV file is complete, so a partly written WAV file is
    written again.
*/
namespace JobShutdown
{
    inline constexpr int stopWaitMs = 1000;

    /** Raises the job's stop request, wakes it from its initial wait and waits at most stopWaitMs
        for it to end, without killing it. Answers true when the thread is not running any more.
        Message thread; the state lock must not be held.
    */
    bool requestStopAndWait (juce::Thread& job);

    /** Reads both counters under the state lock, waiting for it. */
    UserSettings::Counters currentCounters (DownloadThread& state);

    /** For a job still running at the end of the application's shutdown: takes the state lock
        for good, stores the counters as they stand in the settings file and ends the process
        with status 0, running no static destructors.
    */
    [[noreturn]] void endProcessKeepingTheCounters (DownloadThread& state);
}
