/*
 * Tests the UserSettings helpers against a real settings file under the fixture's temporary home
 * folder. options() fixes where the file lives and how it is saved. loadInto reads destFolder,
 * format and the qvl counters into a DownloadThread and also returns them. storeCounters writes
 * the done and converted counters under a key prefix. The tests cover missing, unparsable and odd
 * values, the delay before saving and the flush when the settings object is destroyed, all through
 * juce::ApplicationProperties.
 */
#include "AppTestSupport.h"
#include "UserSettings.h"

#include <juce_events/juce_events.h>

namespace
{
    // One load scenario: the keys and values to write into the file, with an empty list meaning no
    // file at all, and the values loadInto should then produce.
    struct LoadCase
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> file;
        const char* destFolder;
        int done, converted, format;
    };

    // Turns the literal pairs of a case into the StringPairArray that writeSettings expects.
    juce::StringPairArray pairs (const std::vector<std::pair<const char*, const char*>>& entries)
    {
        juce::StringPairArray values;

        for (auto& [key, value] : entries)
            values.set (key, value);

        return values;
    }

    // Pumps the message loop in 20 ms slices so the properties file's save timer can fire. It
    // checks the condition once more at the end, so a save that lands right at the deadline still
    // counts.
    bool runLoopUntil (std::function<bool()> condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return condition();
    }
}

using UserSettingsTest = AppTest;

TEST_F (UserSettingsTest, OptionsNameTheFileAndItLiesInTheHomeFolder)
{
    const auto o = UserSettings::options();

    EXPECT_EQ (o.applicationName, "Quenvale");
    EXPECT_EQ (o.filenameSuffix, "settings");
    EXPECT_EQ (o.folderName, "Quenvale");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, nullptr);

    // With commonToAllUsers off the file lies under HOME, which the fixture has pointed at a
    // temporary folder.
    EXPECT_EQ (o.getDefaultFile(), home.settingsFile());

    auto allUsers = o;
    allUsers.commonToAllUsers = true;
    // Switching to all users moves the file to a fixed system path, which shows the HOME
    // redirection applies only to the per-user case.
    EXPECT_EQ (allUsers.getDefaultFile(), juce::File ("/var/Quenvale/Quenvale.settings"));
}

// Defaults without a file are format 1 and counters 0. Numbers parse like atoi: "  12abc" gives 12
// and "+2x" gives 2. Counts that are negative or beyond int read as 0, while the format keeps -2.
// Key names must match exactly, so "DestFolder" is ignored.
TEST_F (UserSettingsTest, LoadTakesEachKeyWithoutTestingIt)
{
    const std::vector<LoadCase> cases {
        { "no file", {}, "", 0, 0, 1 },
        { "every key", { { "destFolder", "/music/qvl" }, { "format", "2" }, { "qvl_done", "7" }, { "qvl_converted", "120" } },
          "/music/qvl", 7, 120, 2 },
        { "a folder that does not exist", { { "destFolder", "/nowhere/at/all/qvl" } }, "/nowhere/at/all/qvl", 0, 0, 1 },
        { "format 0", { { "format", "0" } }, "", 0, 0, 0 },
        { "format 3", { { "format", "3" } }, "", 0, 0, 3 },
        { "format as text", { { "format", "flac" } }, "", 0, 0, 0 },
        { "numbers read as atoi does", { { "qvl_done", "  12abc" }, { "qvl_converted", "+4" }, { "format", "+2x" } }, "", 12, 4, 2 },
        { "a negative count reads 0", { { "qvl_done", "-3" }, { "qvl_converted", "-4" }, { "format", "-2" } }, "", 0, 0, -2 },
        { "a count beyond int reads 0", { { "qvl_done", "99999999999" }, { "qvl_converted", "2147483648" } }, "", 0, 0, 1 },
        { "the largest count is taken", { { "qvl_done", "2147483647" }, { "qvl_converted", "0007" } }, "", 2147483647, 7, 1 },
        { "a count as text reads 0", { { "qvl_done", "two" }, { "qvl_converted", "" } }, "", 0, 0, 1 },
        { "keys match with their case", { { "DestFolder", "/x" }, { "QVL_DONE", "5" } }, "", 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removed before every case so a file written by the previous case cannot leak into one
        // that expects none.
        home.settingsFile().deleteFile();

        if (! c.file.empty())
            home.writeSettings (pairs (c.file));

        DownloadThread state;
        // A fresh ApplicationProperties for each case, so the file is read again and no cached
        // values carry over.
        juce::ApplicationProperties settings;
        const auto loaded = UserSettings::loadInto (settings, state);

        EXPECT_EQ (state.destFolder, c.destFolder);
        EXPECT_EQ (state.doneCount, c.done);
        EXPECT_EQ (state.convertedCount, c.converted);
        EXPECT_EQ (state.outputFormat, c.format);
        // The returned values must agree with what was put into the DownloadThread, so the test
        // checks both.
        EXPECT_EQ (loaded.counters.done, c.done);
        EXPECT_EQ (loaded.counters.converted, c.converted);
        EXPECT_EQ (loaded.format, c.format);
    }
}

// Loading alone never creates the settings file or its Quenvale folder.
TEST_F (UserSettingsTest, FirstStartWritesNothingUntilSomethingChanges)
{
    {
        DownloadThread state;
        juce::ApplicationProperties settings;
        UserSettings::loadInto (settings, state);
    }

    EXPECT_FALSE (home.settingsFile().exists());
    EXPECT_FALSE (home.path().getChildFile ("Quenvale").exists());
}

TEST_F (UserSettingsTest, AnUnparsableFileReadsAsEmptyAndIsReplacedOnTheFirstSave)
{
    home.settingsFile().getParentDirectory().createDirectory();
    // The closing tag is missing, so the parse fails and the load falls back to its defaults
    // instead of reading format 2.
    home.settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"format\" val=\"2\"");

    DownloadThread state;
    state.outputFormat = 9;

    {
        juce::ApplicationProperties settings;
        UserSettings::loadInto (settings, state);
        // The 9 preset here is overwritten with the default 1, which shows loadInto assigns the
        // format even when the file gives none.
        EXPECT_EQ (state.outputFormat, 1);
        EXPECT_TRUE (state.destFolder.isEmpty());

        // Pending when the scope ends, so the destroyed settings object writes it and replaces the
        // broken file with one key.
        settings.getUserSettings()->setValue (UserSettings::formatKey, 2);
    }

    const auto values = home.readSettings();
    EXPECT_EQ (values.size(), 1);
    EXPECT_EQ (values["format"], "2");
}

TEST_F (UserSettingsTest, TheFileIsTheFrameworksXmlFormWithEveryValueAsText)
{
    {
        juce::ApplicationProperties settings;
        settings.setStorageParameters (UserSettings::options());
        settings.getUserSettings()->setValue (UserSettings::destFolderKey, "/home/a/Music/qvl");
        settings.getUserSettings()->setValue (UserSettings::formatKey, 2);
        // The prefix "qvl" gives the keys qvl_done and qvl_converted, and -1 is stored as its text
        // without any check.
        UserSettings::storeCounters (settings, "qvl", { 3, -1 });
    }

    const auto root = juce::parseXML (home.settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PROPERTIES");
    EXPECT_EQ (root->getNumChildElements(), 4);

    juce::StringPairArray found;

    for (auto* child : root->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "VALUE");
        EXPECT_EQ (child->getNumAttributes(), 2);
        found.set (child->getStringAttribute ("name"), child->getStringAttribute ("val"));
    }

    EXPECT_EQ (found["destFolder"], "/home/a/Music/qvl");
    EXPECT_EQ (found["format"], "2");
    EXPECT_EQ (found["qvl_done"], "3");
    EXPECT_EQ (found["qvl_converted"], "-1");
}

TEST_F (UserSettingsTest, AChangeIsWrittenAfterTheSaveDelayNotBefore)
{
    juce::ApplicationProperties settings;
    settings.setStorageParameters (UserSettings::options());
    settings.getUserSettings()->setValue (UserSettings::formatKey, 2);

    // 2000 ms is still inside the 3000 ms save delay, so the file must not exist yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    EXPECT_FALSE (home.settingsFile().exists()) << "written before the delay ran out";

    // Then up to 5000 ms more for the delayed save to happen; after it needsToBeSaved is clear
    // again.
    EXPECT_TRUE (runLoopUntil ([this] { return home.settingsFile().exists(); }, 5000));
    EXPECT_EQ (home.readSettings()["format"], "2");
    EXPECT_FALSE (settings.getUserSettings()->needsToBeSaved());
}

TEST_F (UserSettingsTest, AChangeStillPendingIsWrittenWhenTheSettingsObjectGoes)
{
    {
        juce::ApplicationProperties settings;
        settings.setStorageParameters (UserSettings::options());
        UserSettings::storeCounters (settings, "qvl", { 4, 9 });
        // Nothing is written at the moment of the call, only later through the pending save.
        EXPECT_FALSE (home.settingsFile().exists());
    }

    const auto values = home.readSettings();
    EXPECT_EQ (values["qvl_done"], "4");
    EXPECT_EQ (values["qvl_converted"], "9");
}

// Storing values equal to those already loaded from the file leaves needsToBeSaved false, so no
// save is scheduled.
TEST_F (UserSettingsTest, StoringTheSameTextAgainSchedulesNoSave)
{
    home.writeSettings (pairs ({ { "qvl_done", "4" }, { "qvl_converted", "9" } }));

    juce::ApplicationProperties settings;
    settings.setStorageParameters (UserSettings::options());
    UserSettings::storeCounters (settings, "qvl", { 4, 9 });

    EXPECT_FALSE (settings.getUserSettings()->needsToBeSaved());
}
