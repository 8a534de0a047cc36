/*
 * Maps the download state onto the user's settings file. It covers the fixed storage options, the
 * per-library counter keys, a parser that turns stored counter text into a usable count, and the
 * start-up load that copies folder, counters and format into downloadThread under its lock.
 * storeCounters only sets values, and saving is left to the properties file's delayed save.
 */
#include "UserSettings.h"

#include <limits>

namespace UserSettings
{
    // With the prefix "abc" the keys are "abc_done" and "abc_converted", so each library keeps its
    // own counts.
    juce::String doneKey (const juce::String& libraryPrefix)       { return libraryPrefix + "_done"; }
    juce::String convertedKey (const juce::String& libraryPrefix)  { return libraryPrefix + "_converted"; }

    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName          = "Quenvale";
        o.filenameSuffix           = "settings";
        o.folderName               = "Quenvale";
        o.osxLibrarySubFolder      = "Application Support";
        o.commonToAllUsers         = false;
        o.ignoreCaseOfKeyNames     = false;
        o.doNotSave                = false;
        o.millisecondsBeforeSaving = saveDelayMs;
        o.storageFormat            = juce::PropertiesFile::storeAsXML;
        o.processLock              = nullptr;
        return o;
    }

    int counterFromText (const juce::String& stored)
    {
        auto p = stored.getCharPointer();

        while (p.isWhitespace())
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 value = 0;

        for (; p.isDigit(); ++p)
        {
            // Checked after each digit, so "2147483648" reads 0 instead of wrapping; the 64-bit
            // value cannot overflow before the check fires.
            value = value * 10 + (*p - '0');

            if (value > std::numeric_limits<int>::max())
                return 0;
        }

        // The sign is only noted, so "-0" and "-3" both read 0 while "+7" reads 7.
        return negative ? 0 : (int) value;
    }

    Loaded loadInto (juce::ApplicationProperties& settings, DownloadThread& state)
    {
        settings.setStorageParameters (options());
        auto& file = *settings.getUserSettings();

        const auto destFolder = file.getValue (destFolderKey, {});
        const Counters counters { counterFromText (file.getValue (doneKey (state.libraryPrefix))),
                                  counterFromText (file.getValue (convertedKey (state.libraryPrefix))) };
        const auto format = file.getIntValue (formatKey, defaultFormat);

        // Every value is read from the file first, so the lock is held only for the assignments.
        const juce::ScopedLock sl (state.stateLock);
        state.destFolder     = destFolder;
        state.doneCount      = counters.done;
        state.convertedCount = counters.converted;
        state.outputFormat   = format;
        return { counters, format };
    }

    void storeCounters (juce::ApplicationProperties& settings, const juce::String& libraryPrefix, Counters counters)
    {
        auto& file = *settings.getUserSettings();
        file.setValue (doneKey (libraryPrefix), counters.done);
        file.setValue (convertedKey (libraryPrefix), counters.converted);
    }
}
