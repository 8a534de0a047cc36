/*
 * Tests MainComponent's download-button click and its folder-chooser callback, called through
 * MainComponentTestAccess instead of the message loop. A click stores the selected format. It then
 * starts the shared downloadThread when a destination folder is known, or opens a chooser when it
 * is not. The chosen folder, with /qvl appended, becomes the destination. StartWatch tells whether
 * a job was launched. JobHeldAtItsStart keeps any launched job at its first status update, so it
 * never reaches the network and is waited for when the holder goes out of scope.
 */
#include "AppTestSupport.h"

using DownloadButtonTest = AppTest;

namespace
{
    juce::StringPairArray withFolder (const juce::String& folder)
    {
        juce::StringPairArray values;
        values.set ("destFolder", folder);
        return values;
    }

    int outputFormat()
    {
        // stateLock is recursive, so this read still works while a JobHeldAtItsStart holds the
        // lock on this same thread.
        const juce::ScopedLock sl (downloadThread.stateLock);
        return downloadThread.outputFormat;
    }

    juce::String destFolder()
    {
        const juce::ScopedLock sl (downloadThread.stateLock);
        return downloadThread.destFolder;
    }
}

TEST_F (DownloadButtonTest, WithAFolderAClickStoresAChangedFormatAndStartsTheJob)
{
    // The settings hold only a folder, so the loaded format is 1 (WAV). The key is written only
    // when the selection differs from it, and selecting id 0 stores 0.
    struct Case { const char* what; int selected; int expectedFormat; bool formatWritten; };
    const std::vector<Case> cases {
        { "format unchanged", 1, 1, false },
        { "flac chosen", 2, 2, true },
        { "no item selected", 0, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh state and a settings file holding only the folder, so one
        // case's stored format cannot leak into the next.
        resetDownloadState();
        home.settingsFile().deleteFile();
        home.writeSettings (withFolder ("/tmp/some/qvl"));

        MainComponent component;
        auto& settings = Access::userSettings (component);
        Access::formatBox (component).setSelectedId (c.selected, juce::dontSendNotification);

        // The watch raises its stop request before the holder takes the lock and before the click,
        // so any launch that clears the request happens after it is set.
        const StartWatch watch;
        const JobHeldAtItsStart job;
        Access::click (component);

        EXPECT_TRUE (watch.jobStarted());
        EXPECT_EQ (outputFormat(), c.expectedFormat);
        EXPECT_EQ (settings.containsKey ("format"), c.formatWritten);

        if (c.formatWritten)
        {
            EXPECT_EQ (settings.getIntValue ("format"), c.expectedFormat);
        }

        EXPECT_EQ (Access::fileChooser (component), nullptr) << "no chooser once a folder is known";
        EXPECT_EQ (destFolder(), "/tmp/some/qvl");
    }
}

TEST_F (DownloadButtonTest, AClickWhileAJobRunsStartsNothingButStoresTheFormat)
{
    home.writeSettings (withFolder ("/tmp/some/qvl"));
    MainComponent component;
    auto& settings = Access::userSettings (component);

    const JobHeldAtItsStart job;
    // This thread holds the lock, so the job blocks at its first status update and is still
    // running when the button is clicked.
    downloadThread.startThread();

    ASSERT_TRUE (downloadThread.isThreadRunning()) << "the job waits for the state lock at its start";

    const StartWatch watch;
    Access::click (component);
    EXPECT_FALSE (watch.jobStarted());
    EXPECT_FALSE (settings.containsKey ("format"));

    // Even while the running job blocks a second start, a changed format is still stored in the
    // state and the settings.
    Access::formatBox (component).setSelectedId (2, juce::dontSendNotification);
    Access::click (component);
    EXPECT_FALSE (watch.jobStarted());
    EXPECT_EQ (outputFormat(), 2);
    EXPECT_EQ (settings.getIntValue ("format"), 2);
}

TEST_F (DownloadButtonTest, WithoutAFolderAClickOpensAChooserAndStartsNothing)
{
    MainComponent component;
    Access::formatBox (component).setSelectedId (2, juce::dontSendNotification);

    const StartWatch watch;
    Access::click (component);

    auto* first = Access::fileChooser (component);
    ASSERT_NE (first, nullptr);
    EXPECT_FALSE (watch.jobStarted());
    EXPECT_EQ (outputFormat(), 2) << "the format is stored before the chooser opens";
    EXPECT_EQ (Access::userSettings (component).getIntValue ("format"), 2);

    // While no folder is known, every click opens a chooser again and launches nothing.
    Access::click (component);
    EXPECT_NE (Access::fileChooser (component), nullptr);
    EXPECT_FALSE (watch.jobStarted());
}

TEST_F (DownloadButtonTest, ACancelledChooserChangesNothing)
{
    MainComponent component;
    Access::click (component);

    const StartWatch watch;
    // An empty URL is the result of a cancelled chooser.
    Access::folderChosen (component, juce::URL());

    EXPECT_FALSE (watch.jobStarted());
    EXPECT_TRUE (destFolder().isEmpty());
    EXPECT_FALSE (Access::userSettings (component).containsKey ("destFolder"));
    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());
}

TEST_F (DownloadButtonTest, AChosenFolderBecomesTheInstallationFolderAndTheJobStarts)
{
    const auto chosen = home.path().getChildFile ("My Samples");
    chosen.createDirectory();

    {
        MainComponent component;
        Access::click (component);

        const StartWatch watch;
        const JobHeldAtItsStart job;
        Access::folderChosen (component, juce::URL (chosen));

        EXPECT_TRUE (watch.jobStarted());
        EXPECT_EQ (downloadThread.destFolder, chosen.getFullPathName() + "/qvl");
        EXPECT_EQ (Access::userSettings (component).getValue ("destFolder"), chosen.getFullPathName() + "/qvl");
        EXPECT_FALSE (chosen.getChildFile ("qvl").exists()) << "the job makes the folder, not the window";
    }

    EXPECT_EQ (home.readSettings()["destFolder"], chosen.getFullPathName() + "/qvl");

    // A later run loads the folder and goes straight to the job.
    resetDownloadState();
    MainComponent nextRun;
    const StartWatch watch;
    const JobHeldAtItsStart job;
    Access::click (nextRun);
    EXPECT_TRUE (watch.jobStarted());
    EXPECT_EQ (Access::fileChooser (nextRun), nullptr);
}

TEST_F (DownloadButtonTest, ANonFileResultIsTakenAsItsWholeText)
{
    MainComponent component;

    const StartWatch watch;
    const JobHeldAtItsStart job;
    // A non-file URL is used as its full text, query included, and /qvl is appended to it as for a
    // local folder.
    Access::folderChosen (component, juce::URL ("smb://server/share?x=1"));

    EXPECT_EQ (downloadThread.destFolder, "smb://server/share?x=1/qvl");
    EXPECT_TRUE (watch.jobStarted());
}
