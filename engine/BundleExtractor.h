#pragma once

#include "ZipDirectory.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Unpacks one downloaded bundle archive into the installation folder, entry by entry, through the
    framework's entry streams.

    Every entry's place is checked before anything in the folder changes: entries that are
    symbolic links, that lead out of the folder, or whose path runs through a link in the folder
    refuse the archive (the framework would create the links as asked, and it deletes an existing
    target before it looks at the target's parent folders). Each file gets at most its declared
    size, and must have exactly that size and its CRC-32; a file that fails is removed, files
    extracted before it stay.
*/
class BundleExtractor final
{
public:
    explicit BundleExtractor (const juce::File& archive);

    /** False when the file is no zip archive, is empty or cannot be read. An archive that needs
        zip64 has entries: extractTo refuses it.
    */
    bool hasEntries() const;

    /** Extracts every entry into the folder, overwriting files of the same name. */
    juce::Result extractTo (const juce::File& folder);

private:
    juce::Result refuseUnsafePaths (const juce::File& folder) const;
    juce::Result extractEntry (int index, const juce::File& folder);
    juce::Result writeEntry (juce::InputStream& in, const juce::File& target, const juce::String& path,
                             const ZipDirectory::Entry& declared);

    const ZipDirectory directory;
    std::unique_ptr<juce::ZipFile> zip;   // opened only on an archive that the framework reads whole
    juce::HeapBlock<char> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleExtractor)
};
