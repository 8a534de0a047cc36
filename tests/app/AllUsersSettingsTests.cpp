/*
 * Tests how UserSettings::loadInto combines the user's settings file with a shared all-users file
 * at a fixed path under /var, and checks that only the user file is ever written. Each test needs
 * the QUENVALE_PRIVATE_VAR environment variable. Without it, SetUp skips before AppTest::SetUp
 * runs, and TearDown then does nothing, so a skipped test neither deletes anything under /var nor
 * waits on the download thread.
 */
#include "AppTestSupport.h"
#include "UserSettings.h"

#include <cstdlib>

// The framework reads the all-users file from /var. These tests run only inside a mount
// namespace with a private, empty /var (see run-with-private-var), never against the machine's.
class AllUsersSettingsTest : public AppTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("QUENVALE_PRIVATE_VAR") == nullptr)
            GTEST_SKIP() << "needs a private /var";

        AppTest::SetUp();
        // Gives writeAllUsers a folder to write into; NoAllUsersFileIsCreated deletes it again to
        // test the case with no file.
        allUsersFile.getParentDirectory().createDirectory();
    }

    void TearDown() override
    {
        if (std::getenv ("QUENVALE_PRIVATE_VAR") != nullptr)
        {
            allUsersFile.getParentDirectory().deleteRecursively();
            AppTest::TearDown();
        }
    }

    void writeAllUsers (const juce::String& xml) const  { ASSERT_TRUE (allUsersFile.replaceWithText (xml)); }

    const juce::File allUsersFile { "/var/Quenvale/Quenvale.settings" };
};

TEST_F (AllUsersSettingsTest, KeysTheUserFileLacksComeFromTheAllUsersFile)
{
    writeAllUsers (R"(<PROPERTIES>
                        <VALUE name="destFolder" val="/srv/shared/qvl"/>
                        <VALUE name="format" val="2"/>
                        <VALUE name="qvl_done" val="5"/>
                      </PROPERTIES>)");
    // The user file holds only qvl_done, so that key tests which file wins, while the other two
    // keys test the fallback.
    home.writeSettings ([] { juce::StringPairArray v; v.set ("qvl_done", "2"); return v; }());

    DownloadThread state;
    juce::ApplicationProperties settings;
    UserSettings::loadInto (settings, state);

    EXPECT_EQ (state.destFolder, "/srv/shared/qvl");
    EXPECT_EQ (state.outputFormat, 2);
    EXPECT_EQ (state.doneCount, 2) << "the user's own value wins";
    EXPECT_EQ (state.convertedCount, 0) << "in neither file: the default";
}

TEST_F (AllUsersSettingsTest, TheAllUsersFileIsNeverWritten)
{
    const juce::String original = R"(<PROPERTIES><VALUE name="format" val="2"/></PROPERTIES>)";
    writeAllUsers (original);

    {
        DownloadThread state;
        juce::ApplicationProperties settings;
        UserSettings::loadInto (settings, state);
        // Only the user settings change here; once this scope ends, the user file holds format 1
        // and the all-users file must still match its original text exactly.
        settings.getUserSettings()->setValue (UserSettings::formatKey, 1);
        UserSettings::storeCounters (settings, state.libraryPrefix, { 1, 1 });
    }

    EXPECT_EQ (allUsersFile.loadFileAsString(), original);
    EXPECT_EQ (home.readSettings()["format"], "1");
}

TEST_F (AllUsersSettingsTest, NoAllUsersFileIsCreated)
{
    // Removes the folder SetUp made, so the check below shows whether loading or saving recreates
    // it.
    allUsersFile.getParentDirectory().deleteRecursively();

    {
        DownloadThread state;
        juce::ApplicationProperties settings;
        UserSettings::loadInto (settings, state);
        settings.getUserSettings()->setValue (UserSettings::formatKey, 2);
    }

    EXPECT_FALSE (allUsersFile.getParentDirectory().exists());
}
