#pragma once

#include "ZipDirectory.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Unpacks one downloaded bundle archive into the installation folder, entry by entry, through the
    framework's entry streams.

    Every entry is checked before anything in the folder changes. Names are judged on the
    directory's own bytes (NameBytes): one that is empty, holds a NUL or is not UTF-8 refuses the
    archive before the framework makes a string of it. Entries compressed with a method other than
    stored or deflate, or encrypted, refuse the archive (the framework reads every other method as
    deflate and encrypted data as it stands, so such an entry would read as short or damaged after
    the files before it were written), and so do entries that are symbolic links, that lead out of
    the folder, that would replace the archive being read, or whose path runs through a link in the
    folder (the framework would create the links as asked, and it deletes an existing target before
    it looks at the target's parent folders). A folder entry that carries data refuses it too, as
    does a file entry that names the folder itself; a folder entry naming the folder, as "./"
    does, is the folder that is already there. Each file gets at most its declared size, and must
    have exactly that size and its CRC-32; a file that fails is removed, files extracted before it
    stay.
*/
class BundleExtractor final
{
public:
    explicit BundleExtractor (const juce::File& archive);

    /** False when the file is no zip archive, is empty or cannot be read. An archive that needs
        zip64, or whose directory does not match its end record, has entries: extractTo refuses it.
    */
    bool hasEntries() const;

    /** Extracts every entry into the folder, overwriting files of the same name. */
    juce::Result extractTo (const juce::File& folder);

private:
    static juce::Result refuseUnfitNames (const ZipDirectory& directory);
    juce::Result refuseUnreadDirectory() const;
    juce::Result refuseUnsupportedEntries() const;
    juce::Result refuseUnsafePaths (const juce::File& folder) const;
    juce::Result extractEntry (int index, const juce::File& folder);
    juce::Result writeEntry (juce::InputStream& in, const juce::File& target, const juce::String& path,
                             const ZipDirectory::Entry& declared);

    const juce::File archiveFile;
    const ZipDirectory directory;
    const juce::Result nameRefusal;       // the first entry name that breaks the rule, if one does
    std::unique_ptr<juce::ZipFile> zip;   // opened only on an archive that the framework reads whole
    juce::HeapBlock<char> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleExtractor)
};
