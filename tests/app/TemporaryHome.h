#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME at a fresh temporary folder for the lifetime of the object, so that the settings
    file lands there and never in the user's own home.
*/
class TemporaryHome final
{
public:
    TemporaryHome()
        : folder (juce::File::createTempFile ("quenvale-home"))
    {
        folder.createDirectory();

        if (const char* previous = std::getenv ("HOME"))
            previousHome = previous;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.isNotEmpty())
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

    const juce::File& path() const  { return folder; }

    /** Where the framework keeps the user's settings on Linux. */
    juce::File settingsFile() const { return folder.getChildFile ("Quenvale/Quenvale.settings"); }

    /** Writes a settings file in the framework's XML form with the given keys and values. */
    void writeSettings (const juce::StringPairArray& values) const
    {
        juce::XmlElement root ("PROPERTIES");

        for (auto& key : values.getAllKeys())
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", values[key]);
        }

        settingsFile().getParentDirectory().createDirectory();
        root.writeTo (settingsFile());
    }

    /** The settings file's values by key; empty when there is no readable file. */
    juce::StringPairArray readSettings() const
    {
        juce::StringPairArray values;

        if (auto root = juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES"))
            for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
                values.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

        return values;
    }

private:
    juce::File folder;
    juce::String previousHome;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
