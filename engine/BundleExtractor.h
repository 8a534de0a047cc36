#pragma once

#include <juce_core/juce_core.h>

/** Unpacks one downloaded bundle archive into the installation folder.

    On top of the framework's extraction (which already refuses entries that lead out of the
    folder or through a linked parent folder) it refuses archives holding symbolic links, since
    the framework would create them as asked and then write later entries through them, and it
    checks every extracted file's size, since the framework does not check its writes and a full
    disk would otherwise leave truncated files behind a success.
*/
class BundleExtractor final
{
public:
    explicit BundleExtractor (const juce::File& archive);

    /** False when the file is no zip archive, is empty or cannot be read. */
    bool hasEntries() const;

    /** Extracts every entry into the folder, overwriting files of the same name. Nothing is written
        when the archive holds a symbolic link or an entry's place in the folder is one.
    */
    juce::Result extractTo (const juce::File& folder);

private:
    juce::Result refuseLinks (const juce::File& folder) const;
    juce::Result checkSizes (const juce::File& folder) const;

    juce::ZipFile zip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleExtractor)
};
