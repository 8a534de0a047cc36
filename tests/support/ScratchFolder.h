#pragma once

#include <juce_core/juce_core.h>

/** A new, empty folder under the system's temporary folder, deleted with everything in it
    (links themselves, never what they point at) when the object goes.
*/
class ScratchFolder final
{
public:
    ScratchFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("quenvale-test-" + juce::Uuid().toDashedString()))
    {
        root.createDirectory();
    }

    ~ScratchFolder()
    {
        root.deleteRecursively (false);
    }

    const juce::File& get() const noexcept { return root; }

    juce::File operator/ (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

private:
    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScratchFolder)
};
