/*
 * Builds the main window's content and drives the download job from the message thread. The
 * constructor loads the settings into downloadThread and keeps the loaded counters. A timer then
 * copies the job's status and counters every pollIntervalMs without blocking, and writes changed
 * counters to the settings. The download button stores the chosen format, then starts the job at
 * once or first asks for a folder. The destination folder and output format are touched under
 * stateLock, and the destructor stops the job with a bounded wait before writing the last
 * counters.
 */
#include "MainComponent.h"
#include "JobShutdown.h"

#include "BinaryData.h"

#include <limits>

namespace
{
    constexpr float logFontScale = 1.2f;
    constexpr int logBorder = 6;
    constexpr int gap = 12;

    const juce::Rectangle<int> logoBounds { 12, 14, 150, 151 };
    constexpr int formatBoxY = 54, formatBoxWidth = 250, formatBoxHeight = 24;
    constexpr int buttonRightInset = 167, buttonY = 18, buttonWidth = 155, buttonHeight = 26;

    constexpr int initialWidth = 640, initialHeight = 450;

    constexpr const char* chooserTitle = "Choose installation directory...";
    constexpr const char* installationSubfolder = "/qvl";
}

juce::String MainComponent::instructionsText()
{
    return juce::String ("\n")
         + "Before starting the download, make sure you are connected to the Internet"
         + "\n\n"
         + "Then click download to start."
         + "\n\n"
         + "If the process gets interrupted, just start over and click download until done. "
           "The download will continue where it last stopped.";
}

MainComponent::MainComponent()
{
    logEditor.setMultiLine (true, true);
    logEditor.setColour (juce::TextEditor::backgroundColourId, windowColour);
    downloadButton.setColour (juce::TextButton::buttonColourId, windowColour);
    // Scales the current font height by 1.2: a height of 15 becomes 18.
    logEditor.setFont (logEditor.getFont().withHeight (logEditor.getFont().getHeight() * logFontScale));
    logEditor.setBorder (juce::BorderSize<int> (logBorder));

    addAndMakeVisible (formatBox);
    addAndMakeVisible (logoImage);
    // Each item's id is the output format it stands for.
    formatBox.addItem ("WAV format", DownloadThread::wavFormat);
    formatBox.addItem ("Flac format", DownloadThread::flacFormat);
    formatBox.setColour (juce::ComboBox::backgroundColourId, windowColour);

    logEditor.setText (instructionsText());
    addAndMakeVisible (downloadButton);

    // Keeping the loaded counters means the first poll writes the settings only once the job has
    // moved them.
    const auto loaded = UserSettings::loadInto (appProperties, downloadThread);
    lastDoneCount = loaded.counters.done;
    lastConvertedCount = loaded.counters.converted;
    formatBox.setSelectedId (loaded.format, juce::sendNotificationAsync);

    downloadButton.onClick = [this] { downloadClicked(); };

    // Added last so that the log lies on top.
    addAndMakeVisible (logEditor);
    setSize (initialWidth, initialHeight);
    startTimer (pollIntervalMs);
}

MainComponent::~MainComponent()
{
    // Waits at most JobShutdown::stopWaitMs; a job still running after that is left to the
    // application's shutdown.
    JobShutdown::requestStopAndWait (downloadThread);

    // The poll may be up to one tick behind the job, and during the wait it does not run at
    // all: a conversion that went on meanwhile has deleted sources whose count the settings
    // would otherwise not hold, and a resumed run would then stop at the first missing source.
    storeCountersIfChanged (JobShutdown::currentCounters (downloadThread));
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (windowColour);
    logoImage.setImage (juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize));
}

void MainComponent::resized()
{
    logoImage.setBounds (logoBounds);
    // The box starts one gap right of the logo: 12 + 150 + 12 = 174.
    formatBox.setBounds (logoImage.getRight() + gap, formatBoxY, formatBoxWidth, formatBoxHeight);
    // Anchored to the right edge: at the initial width of 640 the button spans x 473 to 628,
    // leaving 12 px.
    downloadButton.setBounds (getWidth() - buttonRightInset, buttonY, buttonWidth, buttonHeight);

    const auto logTop = logoImage.getBottom() + gap;
    // The log fills the area below the logo: its top is 14 + 151 + 12 = 177, so at 640 by 450 it
    // is 616 wide and 261 high.
    logEditor.setBounds (gap, logTop, getWidth() - 2 * gap, getHeight() - logTop - gap);
}

//==============================================================================
void MainComponent::timerCallback()
{
    // An empty optional means no copy could be taken this tick, so the whole tick, counters
    // included, is skipped.
    const auto status = downloadThread.tryCopyStatusText();

    if (! status.has_value())
        return;

    // An empty text leaves the log as it is, so the instructions stay until the job reports
    // something.
    if (status->isNotEmpty())
    {
        logEditor.setText (*status);
        logEditor.setCaretPosition (std::numeric_limits<int>::max());
    }

    if (const auto counters = downloadThread.tryCopyCounters())
        storeCountersIfChanged (*counters);
}

void MainComponent::storeCountersIfChanged (UserSettings::Counters counters)
{
    // Comparing with the last stored pair keeps an idle tick from touching the settings.
    if (counters.done == lastDoneCount && counters.converted == lastConvertedCount)
        return;

    lastDoneCount = counters.done;
    lastConvertedCount = counters.converted;
    UserSettings::storeCounters (appProperties, downloadThread.libraryPrefix, counters);
}

//==============================================================================
void MainComponent::downloadClicked()
{
    // Stored before either path, so a job started now or after the chooser uses the format shown
    // in the box.
    storeFormatIfChanged (formatBox.getSelectedId());

    if (hasInstallationFolder())
    {
        downloadThread.startThread();
        return;
    }

    chooseInstallationFolder();
}

void MainComponent::storeFormatIfChanged (int selectedFormat)
{
    {
        const juce::ScopedLock sl (downloadThread.stateLock);

        // Returning here releases the lock and skips the settings write; when the format did
        // change, the write happens after the lock is released.
        if (downloadThread.outputFormat == selectedFormat)
            return;

        downloadThread.outputFormat = selectedFormat;
    }

    appProperties.getUserSettings()->setValue (UserSettings::formatKey, selectedFormat);
}

bool MainComponent::hasInstallationFolder() const
{
    const juce::ScopedLock sl (downloadThread.stateLock);
    return downloadThread.destFolder.isNotEmpty();
}

void MainComponent::chooseInstallationFolder()
{
    // The chooser held before goes only once the new one stands; with it goes its dialog and
    // its callback, so only the newest dialog can set the folder.
    fileChooser = std::make_unique<juce::FileChooser> (chooserTitle,
                                                       juce::File::getCurrentWorkingDirectory(),
                                                       "*",
                                                       true,
                                                       false,
                                                       nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [this] (const juce::FileChooser& chooser) { folderChosen (chooser.getURLResult()); });
}

void MainComponent::folderChosen (const juce::URL& chosenFolder)
{
    // A local choice gives its full path, and any other gives the URL text. A dialog closed
    // without a choice gives an empty path, so nothing changes.
    const auto path = chosenFolder.isLocalFile() ? chosenFolder.getLocalFile().getFullPathName()
                                                 : chosenFolder.toString (true);

    if (path.isEmpty())
        return;

    // The job installs into a subfolder of the choice: choosing /data/audio gives /data/audio/qvl.
    const auto installationFolder = path + installationSubfolder;
    appProperties.getUserSettings()->setValue (UserSettings::destFolderKey, installationFolder);

    {
        const juce::ScopedLock sl (downloadThread.stateLock);
        downloadThread.destFolder = installationFolder;
    }

    downloadThread.startThread();
}
