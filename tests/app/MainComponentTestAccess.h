#pragma once

#include "MainComponent.h"

/** Reaches the component's controls and its private steps, which the framework would otherwise
    only call from its message loop. The component's one friend: the application's tests and the
    benchmark program both use this definition.
*/
struct MainComponentTestAccess
{
    static juce::TextButton& downloadButton (MainComponent& c)          { return c.downloadButton; }
    static juce::TextEditor& logEditor (MainComponent& c)               { return c.logEditor; }
    static juce::ComboBox& formatBox (MainComponent& c)                 { return c.formatBox; }
    static juce::ImageComponent& logoImage (MainComponent& c)           { return c.logoImage; }
    static juce::FileChooser* fileChooser (MainComponent& c)            { return c.fileChooser.get(); }
    static juce::PropertiesFile& userSettings (MainComponent& c)        { return *c.appProperties.getUserSettings(); }
    static int lastDoneCount (const MainComponent& c)                   { return c.lastDoneCount; }
    static int lastConvertedCount (const MainComponent& c)              { return c.lastConvertedCount; }
    static int timerInterval (const MainComponent& c)                   { return c.getTimerInterval(); }
    static void tick (MainComponent& c)                                 { c.timerCallback(); }
    static void click (MainComponent& c)                                { c.downloadButton.onClick(); }
    static void folderChosen (MainComponent& c, const juce::URL& url)   { c.folderChosen (url); }
};
