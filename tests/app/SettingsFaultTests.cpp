// Settings files as a user's machine may leave them, each followed by whole installation runs
// against the test content server: what the log says, the counters, the files, and the settings
// file itself.

#include "UserSettings.h"

#include "JobUnderTest.h"
#include "SmallDisk.h"
#include "TemporaryFolder.h"
#include "TemporaryHome.h"
#include "TestContentServer.h"
#include "TestLibrary.h"

#include <gtest/gtest.h>

namespace
{
    bool writeRaw (const juce::File& file, const juce::String& bytes)
    {
        return file.getParentDirectory().createDirectory()
               && file.replaceWithData (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
    }

    /** Fills the disk that holds folder to its last byte. */
    void fill (const juce::File& folder)
    {
        juce::FileOutputStream out (folder.getChildFile ("filler"));
        const juce::MemoryBlock block (4096, true);

        for (int i = 0; i < 100000 && out.getStatus().wasOk(); ++i)
        {
            if (! out.write (block.getData(), block.getSize()))
                break;

            out.flush();
        }
    }
}

class SettingsFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (TestContentServer::isSandboxed()) << "run these tests through run-in-sandbox";
    }

    /** One start of the application's settings: loaded into the job's state, as at start-up. */
    void load (juce::ApplicationProperties& settings, JobUnderTest& job)
    {
        UserSettings::loadInto (settings, job.job);
    }

    /** What the poll stores once the job has changed the counters. */
    void storeCounters (juce::ApplicationProperties& settings, JobUnderTest& job)
    {
        UserSettings::storeCounters (settings, job.job.libraryPrefix, { job.done(), job.converted() });
    }

    void expectComplete (const TestLibrary& library, const JobUnderTest& job)
    {
        EXPECT_EQ (job.text(), StatusMessages::doneDownloading (folder));
        EXPECT_EQ (job.done(), 2);
        EXPECT_EQ (job.converted(), library.fileCount());
        EXPECT_EQ (everythingUnder (install), library.installedPaths (true));

        for (const auto& path : library.flacPaths())
            EXPECT_EQ (FlacFixtures::decode (install.getChildFile (path.replace (".flac", ".wav"))).samples,
                       library.samplesOf (path)) << path;
    }

    TemporaryHome home;
    TemporaryFolder scratch;
    const juce::File served = scratch.getFile().getChildFile ("served");
    const juce::File install = scratch.getFile().getChildFile ("Data/qvl");
    const juce::String folder = install.getFullPathName();
};

//==============================================================================
TEST_F (SettingsFaults, AnUnreadableSettingsFileStartsAsAFirstRunAndIsReplacedWhole)
{
    const juce::String whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"destFolder\" val=\""
                               + folder + "\"/>\n  <VALUE name=\"qvl_done\" val=\"1\"/>\n</PROPERTIES>\n";

    struct Case
    {
        const char* what;
        juce::String content;
    };

    const Case cases[] = {
        { "an empty file", "" },
        { "a file cut off in the middle", whole.substring (0, whole.length() / 2) },
        { "a file that is not XML", "destFolder=" + folder + "\nqvl_done=1\n" },
        { "XML of another kind", "<html><body>" + folder + "</body></html>" },
        { "binary garbage", juce::String::repeatedString ("\x01\x7f\x02\x1b", 64) },
    };

    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        install.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (writeRaw (home.settingsFile(), c.content));
        JobUnderTest job (install, wavFormat);

        {
            juce::ApplicationProperties settings;
            load (settings, job);

            // Every key at its default: no folder yet, so a click would open the chooser, and
            // a job run without one says so and touches nothing.
            job.run();
            EXPECT_EQ (job.text(), StatusMessages::noDestinationFolder);
            EXPECT_EQ (job.done(), 0);
            EXPECT_EQ (job.converted(), 0);
            EXPECT_FALSE (install.getParentDirectory().exists());
            EXPECT_EQ (home.settingsFile().loadFileAsString(), c.content);

            // The folder is chosen again, as the folder callback stores it, and the run completes.
            settings.getUserSettings()->setValue (UserSettings::destFolderKey, folder);
            {
                const juce::ScopedLock sl (job.job.stateLock);
                job.job.destFolder = folder;
            }

            job.run();
            expectComplete (library, job);
            storeCounters (settings, job);
        }

        // The damaged file is replaced by a whole one holding the new values.
        const auto values = home.readSettings();
        EXPECT_EQ (values["destFolder"], folder);
        EXPECT_EQ (values["qvl_done"], "2");
        EXPECT_EQ (values["qvl_converted"], juce::String (library.fileCount()));
    }
}

TEST_F (SettingsFaults, CountersThatCannotBeRightStartTheInstallationFromTheBeginning)
{
    struct Case
    {
        const char* what;
        const char* done;
        const char* converted;
    };

    const Case cases[] = {
        { "negative counters", "-3", "-4" },
        { "counters beyond the int range", "99999999999", "4294967297" },
        { "counters as text", "two", "all of them" },
    };

    const TestLibrary library (served, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        install.getParentDirectory().deleteRecursively();
        TestContentServer server (served, configWithInfo (library.bundleInfo()));
        {
            juce::StringPairArray values;
            values.set (UserSettings::destFolderKey, folder);
            values.set ("qvl_done", c.done);
            values.set ("qvl_converted", c.converted);
            home.writeSettings (values);
        }

        JobUnderTest job (install, wavFormat);
        juce::ApplicationProperties settings;
        load (settings, job);
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (job.converted(), 0);

        job.run();

        expectComplete (library, job);
        EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2 }));
    }
}

TEST_F (SettingsFaults, SettingsThatCannotBeSavedOnAFullDiskKeepTheLastWholeFileAndTheNextStartResumesFromIt)
{
    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    SmallDisk disk (home.path(), 64);
    ASSERT_TRUE (disk.isMounted());

    {
        // The folder was chosen and saved; nothing is installed yet.
        juce::StringPairArray values;
        values.set (UserSettings::destFolderKey, folder);
        home.writeSettings (values);
    }

    const auto before = home.settingsFile().loadFileAsString();
    fill (home.path());

    {
        JobUnderTest job (install, wavFormat);
        juce::ApplicationProperties settings;
        load (settings, job);
        job.run();
        expectComplete (library, job);

        // The poll stores the new counters; the file cannot take them, now or at the end.
        storeCounters (settings, job);
        EXPECT_FALSE (settings.getUserSettings()->saveIfNeeded());
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before);
    }

    EXPECT_EQ (home.settingsFile().loadFileAsString(), before);

    // The next start reads the last whole file: nothing done. It installs and converts the
    // library again over what is there, and ends with the same complete library.
    {
        JobUnderTest job (install, wavFormat);
        juce::ApplicationProperties settings;
        load (settings, job);
        EXPECT_EQ (job.done(), 0);

        job.run();
        expectComplete (library, job);
        EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2, 1, 2 }));

        // Space again: the counters reach the file.
        ASSERT_TRUE (home.path().getChildFile ("filler").deleteFile());
        storeCounters (settings, job);
        EXPECT_TRUE (settings.getUserSettings()->saveIfNeeded());
    }

    EXPECT_EQ (home.readSettings()["qvl_done"], "2");
    EXPECT_EQ (home.readSettings()["qvl_converted"], juce::String (library.fileCount()));
}
