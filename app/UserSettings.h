#pragma once

#include "DownloadThread.h"

#include <juce_data_structures/juce_data_structures.h>

/** The user's settings file: where it lies, its keys, and the start-up load into the download state.

    Everything here runs on the message thread. The file is kept by the framework: on Linux the
    user's file is ~/Quenvale/Quenvale.settings and the read-only all-users fallback
    /var/Quenvale/Quenvale.settings.
*/
namespace UserSettings
{
    inline constexpr const char* destFolderKey = "destFolder";
    inline constexpr const char* formatKey     = "format";

    inline constexpr int defaultFormat   = DownloadThread::wavFormat;
    inline constexpr int saveDelayMs     = 3000;

    /** The key of the bundles-done counter: the library prefix followed by "_done". */
    juce::String doneKey (const juce::String& libraryPrefix);

    /** The key of the files-converted counter: the library prefix followed by "_converted". */
    juce::String convertedKey (const juce::String& libraryPrefix);

    /** The storage options: an XML file "Quenvale.settings" in the folder "Quenvale", saved
        3000 ms after the last change.
    */
    juce::PropertiesFile::Options options();

    using Counters = DownloadThread::Counters;

    struct Loaded
    {
        Counters counters;
        int format = defaultFormat;
    };

    /** A stored counter read as atoi reads it (leading blanks, one sign, the digits up to the
        first other character; no digits read 0), except that a count can never be negative or
        beyond the int range: such a text reads 0, so that the next run starts from the beginning
        instead of asking for bundle -2 or taking a garbled number for a finished library.
    */
    int counterFromText (const juce::String& stored);

    /** Gives the settings object its options, reads the four values and stores them in the
        download state under its lock. Answers the values as loaded.
    */
    Loaded loadInto (juce::ApplicationProperties& settings, DownloadThread& state);

    /** Sets both counter keys; the file follows after the save delay. */
    void storeCounters (juce::ApplicationProperties& settings, const juce::String& libraryPrefix, Counters counters);
}
