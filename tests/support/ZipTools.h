#pragma once

#include <juce_core/juce_core.h>

/** Archives made by Debian's own zip writers, in the shapes that they give bundles: `zip` (always
    installed by tools/install-build-deps) and `bsdtar` from libarchive-tools, where present.
*/
namespace ZipTools
{
    inline bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    inline bool hasBsdtar()
    {
        return run ({ "sh", "-c", "command -v bsdtar" });
    }

    /** The folder's contents with the folder itself as the root: entries "./", "./flacs.txt" and so
        on, deflated with data descriptors.
    */
    inline bool bsdtarOfFolder (const juce::File& folder, const juce::File& archive)
    {
        return run ({ "bsdtar", "--format", "zip", "-cf", archive.getFullPathName(), "-C", folder.getFullPathName(), "." });
    }

    /** zip run inside the folder over everything in it, with these options (such as -Z bzip2 or -e -P). */
    inline bool zipOfFolder (const juce::File& folder, const juce::File& archive, const juce::StringArray& options)
    {
        juce::StringArray command { "sh", "-c", "cd \"$0\" && exec zip -q -r \"$@\" .", folder.getFullPathName() };
        command.addArray (options);
        command.add (archive.getFullPathName());
        return run (command);
    }
}
