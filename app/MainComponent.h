#pragma once

#include "UserSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The whole content of the main window: the logo, the output-format box, the download button
    and the log.

    It owns the user settings, loads them into downloadThread when it is built, mirrors the
    engine's status text and counters every 500 ms, starts the job from the download button and
    stops it when destroyed. Message thread only.
*/
class MainComponent final : public juce::Component,
                            private juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static inline const juce::Colour windowColour { 0xff141c41 };
    static constexpr int pollIntervalMs = 500;

    static juce::String instructionsText();

private:
    friend struct MainComponentTestAccess;

    /** The status poll: mirrors the status text into the log and the counters into the
        settings, skipping the tick whenever the engine holds its lock or is mid-update.
    */
    void timerCallback() override;

    void downloadClicked();
    void storeFormatIfChanged (int selectedFormat);
    bool hasInstallationFolder() const;
    void chooseInstallationFolder();
    void folderChosen (const juce::URL& chosenFolder);
    void storeCountersIfChanged (UserSettings::Counters counters);

    //==============================================================================
    juce::TextButton downloadButton { "Download QVL library" };
    juce::TextEditor logEditor;
    juce::ComboBox formatBox;
    juce::ImageComponent logoImage;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ApplicationProperties appProperties;
    int lastDoneCount = 0;
    int lastConvertedCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
