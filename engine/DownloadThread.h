#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The download engine's worker thread and the only state that the engine and the window share.

    The window (message thread) loads the settings into it, starts it, polls its status text and
    counters, and stops it at shutdown; the job and the conversion run on its own thread.
    Members marked "guarded" are read and written under stateLock, except that the engine may read
    them without the lock while a job runs, since nothing else writes them then.

    DownloadThread.cpp defines the members, except flac2Wav: the conversion and its steps for one
    listed line are in DownloadThreadConversion.cpp.
*/
class DownloadThread final : public juce::Thread
{
public:
    DownloadThread();
    ~DownloadThread() override;

    /** One installation job: bundle information, bundles, then the conversion or the user guide. */
    void run() override;

    /** Fetches a URL and parses its body as JSON: an object or array, or a void var. */
    static juce::var getJSONURL (juce::String url);

    /** Converts the files listed in "flacs.txt" to WAV, resuming after convertedCount lines.
        Answers false at the first failure, whose message is then the last text of the log.
        Defined in DownloadThreadConversion.cpp.
    */
    bool flac2Wav();

    //==============================================================================
    /** The values of outputFormat, which the settings file stores as they are under "format".
        The job converts the samples for every value but flacFormat.
    */
    static constexpr int wavFormat  = 1;
    static constexpr int flacFormat = 2;

    /** The two resume points, as the settings file keeps them. */
    struct Counters
    {
        int done = 0;
        int converted = 0;
    };

    //==============================================================================
    bool writingStatus = false;                 // guarded: raised while the engine changes the log or doneCount
    juce::String statusText;                    // guarded: the whole log
    int currentBundle = 1;                      // engine only
    int bundleCount = 0;                        // engine only
    int fileCount = 0;                          // engine only
    int doneCount = 0;                          // guarded: bundles completed, the download's resume point
    int convertedCount = 0;                     // guarded: files converted, the conversion's resume point
    const juce::String libraryPrefix { "qvl" }; // constant
    juce::String extractError;                  // engine only
    juce::String destFolder;                    // guarded: installation folder, empty until chosen
    int outputFormat = wavFormat;               // guarded: wavFormat, flacFormat, or any int the settings held
    bool stepOk = true;                         // engine only

    /** Guards the members that both threads touch. The window's poll only ever tries it. */
    juce::CriticalSection stateLock;

    //==============================================================================
    /** Runs one status update: the write guard is raised, the change made and the guard lowered,
        all within one hold of the state lock. Download thread only.
    */
    template <typename Change>
    void statusUpdate (Change&& change)
    {
        const juce::ScopedLock sl (stateLock);
        writingStatus = true;
        change();
        writingStatus = false;
    }

    void appendStatus (const juce::String& message);
    void replaceStatus (const juce::String& message);

    //==============================================================================
    /** The poll's reads, for the message thread (and the tests' stand-in for the window's poll).
        Each only tries the state lock, never waits for it, and copies only when the lock was free
        and writingStatus is down; otherwise it answers nothing and the caller skips its turn.
    */
    std::optional<juce::String> tryCopyStatusText() const;
    std::optional<Counters> tryCopyCounters() const;

private:
    //==============================================================================
    // The job's steps, all on the download thread.
    bool openJob();
    bool readBundleInfo();
    void waitBeforeDownloading();
    void downloadRemainingBundles();
    bool downloadBundle (int bundle);
    bool installArchive (const juce::File& archive, const juce::File& folder);
    void countBundle();
    void finishJob();
    void finishComplete();
    int readOutputFormat();

    JUCE_DECLARE_NON_COPYABLE (DownloadThread)
};

/** The one instance, shared by the engine and the window. */
extern DownloadThread downloadThread;
