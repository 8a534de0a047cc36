#include "UserSettings.h"

namespace UserSettings
{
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

    Loaded loadInto (juce::ApplicationProperties& settings, DownloadThread& state)
    {
        settings.setStorageParameters (options());
        auto& file = *settings.getUserSettings();

        const auto destFolder = file.getValue (destFolderKey, {});
        const Counters counters { file.getIntValue (doneKey (state.libraryPrefix), 0),
                                  file.getIntValue (convertedKey (state.libraryPrefix), 0) };
        const auto format = file.getIntValue (formatKey, defaultFormat);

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
