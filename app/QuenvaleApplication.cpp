/*
 * Runs the application's lifecycle. initialise builds the one window, which creates and owns a
 * MainComponent. shutdown destroys the window and then checks whether the download job is still
 * running. Closing the window leads to systemRequestedQuit, which stops the dispatch loop so that
 * shutdown follows.
 */
#include "QuenvaleApplication.h"
#include "JobShutdown.h"
#include "MainComponent.h"

const juce::String QuenvaleApplication::getApplicationName()     { return "Quenvale"; }
const juce::String QuenvaleApplication::getApplicationVersion()  { return "1.0.0"; }
bool QuenvaleApplication::moreThanOneInstanceAllowed()           { return true; }

void QuenvaleApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void QuenvaleApplication::shutdown()
{
    // Destroying the window destroys MainComponent, whose destructor asks the job to stop and
    // waits with a bound; the job is checked only after that.
    mainWindow = nullptr;

    // A job that outlived the window's bounded wait must not meet the static destructors.
    if (downloadThread.isThreadRunning())
        JobShutdown::endProcessKeepingTheCounters (downloadThread);
}

void QuenvaleApplication::anotherInstanceStarted (const juce::String&)
{
}

void QuenvaleApplication::systemRequestedQuit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

//==============================================================================
QuenvaleApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    // setContentOwned with resizing sizes the window to the component's 640 by 450, and
    // centreWithSize keeps that size.
    setContentOwned (std::make_unique<MainComponent>().release(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void QuenvaleApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
