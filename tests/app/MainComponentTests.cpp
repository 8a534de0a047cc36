/*
 * Tests MainComponent built inside a temporary home. It covers the layout at several sizes and the
 * order, names and visibility of the four children. It also covers the log's starting text and
 * style, the colours, and the format box and download state loaded from settings. The rest checks
 * a rendered snapshot, reuse of the decoded logo, and the settings saved on destruction. Each test
 * constructs the component directly and reads private members, the timer interval and the file
 * chooser through MainComponentTestAccess.
 */
#include "AppTestSupport.h"

using MainComponentTest = AppTest;

namespace
{
    using Bounds = juce::Rectangle<int>;

    // Expected bounds of the logo, format box, download button and log for one window size.
    struct LayoutCase
    {
        int width, height;
        Bounds logo, box, button, log;
    };

    juce::StringPairArray withFormat (const char* format)
    {
        juce::StringPairArray values;
        values.set ("format", format);
        return values;
    }

    // Colour found at two points inside the logo in the snapshot, compared after the pixel's alpha
    // is forced to 1.
    const juce::Colour logoTile { 232, 236, 248 };
}

TEST_F (MainComponentTest, ChildrenAreLaidOutFromTheLogosEdges)
{
    // Logo and box never move; the box's x is 12 + 150 + 12 = 174 and the log's y is 14 + 151 + 12
    // = 177. At 640 x 450 the button's x is 640 − 12 − 155 = 473 and the log is 640 − 24 = 616
    // wide and 450 − 189 = 261 high. At 20 x 150 the button's x is −147 and the log shrinks to 0 x
    // 0 instead of going negative.
    const std::vector<LayoutCase> cases {
        { 640, 450, { 12, 14, 150, 151 }, { 174, 54, 250, 24 }, { 473, 18, 155, 26 }, { 12, 177, 616, 261 } },
        { 800, 600, { 12, 14, 150, 151 }, { 174, 54, 250, 24 }, { 633, 18, 155, 26 }, { 12, 177, 776, 411 } },
        { 20, 150,  { 12, 14, 150, 151 }, { 174, 54, 250, 24 }, { -147, 18, 155, 26 }, { 12, 177, 0, 0 } },
        { 329, 200, { 12, 14, 150, 151 }, { 174, 54, 250, 24 }, { 162, 18, 155, 26 }, { 12, 177, 305, 11 } },
    };

    MainComponent component;
    EXPECT_EQ (component.getBounds(), Bounds (0, 0, 640, 450)) << "the constructor's size";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // One component is resized through every case, so each layout must follow from the size
        // alone, not from the previous one.
        component.setSize (c.width, c.height);

        EXPECT_EQ (Access::logoImage (component).getBounds(), c.logo);
        EXPECT_EQ (Access::formatBox (component).getBounds(), c.box);
        EXPECT_EQ (Access::downloadButton (component).getBounds(), c.button);
        EXPECT_EQ (Access::logEditor (component).getBounds(), c.log);
    }
}

TEST_F (MainComponentTest, ChildrenStackFromFormatBoxToLogAndAllShow)
{
    MainComponent component;

    // Child indices follow the order the children were added, with the format box first and the
    // log last.
    ASSERT_EQ (component.getNumChildComponents(), 4);
    EXPECT_EQ (component.getChildComponent (0), &Access::formatBox (component));
    EXPECT_EQ (component.getChildComponent (1), &Access::logoImage (component));
    EXPECT_EQ (component.getChildComponent (2), &Access::downloadButton (component));
    EXPECT_EQ (component.getChildComponent (3), &Access::logEditor (component));

    for (auto* child : component.getChildren())
        EXPECT_TRUE (child->isVisible());

    EXPECT_EQ (Access::downloadButton (component).getButtonText(), "Download QVL library");
    EXPECT_EQ (Access::downloadButton (component).getName(), "Download QVL library");
    EXPECT_TRUE (Access::logEditor (component).getName().isEmpty());
    EXPECT_TRUE (Access::formatBox (component).getName().isEmpty());
    EXPECT_TRUE (Access::logoImage (component).getName().isEmpty());
    EXPECT_EQ (Access::timerInterval (component), 500);
    EXPECT_EQ (Access::fileChooser (component), nullptr);
}

TEST_F (MainComponentTest, TheLogShowsTheInstructionsEditableInItsOwnFontAndInset)
{
    MainComponent component;
    auto& log = Access::logEditor (component);

    EXPECT_EQ (log.getText(),
               "\nBefore starting the download, make sure you are connected to the Internet\n\n"
               "Then click download to start.\n\n"
               "If the process gets interrupted, just start over and click download until done. "
               "The download will continue where it last stopped.");
    EXPECT_TRUE (log.isMultiLine());
    EXPECT_FALSE (log.isReadOnly());
    EXPECT_FLOAT_EQ (log.getFont().getHeight(), 16.8f);
    EXPECT_EQ (log.getBorder(), juce::BorderSize<int> (6));
}

TEST_F (MainComponentTest, EveryColourSetIsTheWindowsDarkBlue)
{
    MainComponent component;
    const juce::Colour darkBlue (0xff141c41);

    EXPECT_EQ (MainComponent::windowColour, darkBlue);
    EXPECT_EQ (Access::logEditor (component).findColour (juce::TextEditor::backgroundColourId), darkBlue);
    EXPECT_EQ (Access::downloadButton (component).findColour (juce::TextButton::buttonColourId), darkBlue);
    EXPECT_EQ (Access::formatBox (component).findColour (juce::ComboBox::backgroundColourId), darkBlue);
    // With no text colour set on the log, the look-and-feel's default applies.
    EXPECT_FALSE (Access::logEditor (component).isColourSpecified (juce::TextEditor::textColourId));
}

TEST_F (MainComponentTest, TheFormatBoxShowsTheLoadedFormatOrNothing)
{
    struct Case { const char* stored; int state; int shown; const char* text; };
    // The stored number goes into the download state as read, but the box selects only ids 1 and
    // 2. For 0, and for the out-of-range 3, the box shows no selection and empty text. With no
    // file, both the state and the box start at 1, WAV.
    const std::vector<Case> cases {
        { nullptr, 1, 1, "WAV format" },
        { "1", 1, 1, "WAV format" },
        { "2", 2, 2, "Flac format" },
        { "0", 0, 0, "" },
        { "3", 3, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "no file");
        // An earlier case wrote a file, so deleting it makes the nullptr case a real first run.
        home.settingsFile().deleteFile();

        if (c.stored != nullptr)
            home.writeSettings (withFormat (c.stored));

        MainComponent component;
        auto& box = Access::formatBox (component);

        ASSERT_EQ (box.getNumItems(), 2);
        EXPECT_EQ (box.getItemText (0), "WAV format");
        EXPECT_EQ (box.getItemId (0), 1);
        EXPECT_EQ (box.getItemText (1), "Flac format");
        EXPECT_EQ (box.getItemId (1), 2);
        EXPECT_EQ (box.getSelectedId(), c.shown);
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (downloadThread.outputFormat, c.state);
    }
}

TEST_F (MainComponentTest, ConstructionLoadsTheSettingsIntoTheDownloadState)
{
    juce::StringPairArray values;
    values.set ("destFolder", "/data/Samples/qvl");
    values.set ("qvl_done", "6");
    values.set ("qvl_converted", "31");
    home.writeSettings (values);

    MainComponent component;

    EXPECT_EQ (downloadThread.destFolder, "/data/Samples/qvl");
    EXPECT_EQ (downloadThread.doneCount, 6);
    EXPECT_EQ (downloadThread.convertedCount, 31);
    EXPECT_EQ (Access::lastDoneCount (component), 6);
    EXPECT_EQ (Access::lastConvertedCount (component), 31);
    EXPECT_FALSE (Access::userSettings (component).needsToBeSaved());
}

TEST_F (MainComponentTest, ASnapshotShowsTheDarkBlueTheLogoAndTheControls)
{
    MainComponent component;
    // Renders the component and its children at scale 1, so pixel coordinates match the 640 x 450
    // layout.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 640);
    ASSERT_EQ (image.getHeight(), 450);

    // Forcing alpha to 1 leaves only the colour channels to decide each comparison.
    const auto at = [&] (int x, int y) { return image.getPixelAt (x, y).withAlpha (1.0f); };
    const auto darkBlue = MainComponent::windowColour;

    EXPECT_EQ (at (3, 3), darkBlue) << "background";
    EXPECT_EQ (at (170, 100), darkBlue) << "background between logo and log";
    // Points 30 and 120 pixels inside the logo's corner at (12, 14) fall well within its 150 x 151
    // area.
    EXPECT_EQ (at (12 + 30, 14 + 30), logoTile) << "logo near its top left";
    EXPECT_EQ (at (12 + 120, 14 + 120), logoTile) << "logo near its bottom right";
    EXPECT_EQ (at (11, 14 + 75), darkBlue) << "left of the logo";
    EXPECT_EQ (at (600, 420), darkBlue) << "the log's own background";
    // These points are on the 640 x 450 layout's edges: x 12 is the log's left side, and y 54 and
    // y 18 are the top rows of the box and button. Any colour other than dark blue there is a
    // drawn outline.
    EXPECT_NE (at (12, 300), darkBlue) << "the log's outline";
    EXPECT_NE (at (174 + 125, 54), darkBlue) << "the format box's outline";
    EXPECT_NE (at (473 + 77, 18), darkBlue) << "the button's outline";

    EXPECT_EQ (Access::logoImage (component).getImage().getWidth(), 150);
    EXPECT_EQ (Access::logoImage (component).getImage().getHeight(), 151);
}

TEST_F (MainComponentTest, PaintingAgainKeepsTheOneDecodedLogo)
{
    MainComponent component;
    component.createComponentSnapshot (component.getLocalBounds());
    const auto first = Access::logoImage (component).getImage();

    component.createComponentSnapshot (component.getLocalBounds());
    // juce::Image equality compares the shared image data, so this checks that the second paint
    // keeps the same decoded logo, not merely an equal copy.
    EXPECT_EQ (Access::logoImage (component).getImage(), first);
    EXPECT_TRUE (first.isValid());
}

TEST_F (MainComponentTest, DestroyingItWithNoJobReturnsAtOnceAndWritesPendingSettings)
{
    {
        MainComponent component;
        Access::userSettings (component).setValue ("format", 2);
        // Nothing is written while the component lives; the pending value reaches the file only
        // when the component is destroyed.
        EXPECT_FALSE (home.settingsFile().exists());
    }

    EXPECT_EQ (home.readSettings()["format"], "2");
}
