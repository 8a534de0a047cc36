#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <unistd.h>

/** A fresh folder under the system's temporary folder, deleted with everything in it (symbolic
    links themselves, never what they point to) when the object goes.
*/
class TemporaryFolder final
{
public:
    TemporaryFolder()
    {
        folder.createDirectory();
    }

    ~TemporaryFolder()
    {
        folder.deleteRecursively (false);
    }

    const juce::File& getFile() const noexcept { return folder; }

private:
    // Test processes run side by side: the process id keeps their folders apart.
    static juce::File uniqueFolder()
    {
        static std::atomic<int> counter { 0 };
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quenvale-test-" + juce::String ((int) ::getpid()) + "-" + juce::String (++counter)
                                  + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    }

    const juce::File folder { uniqueFolder() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryFolder)
};
