#include "BundleExtractor.h"
#include "StatusMessages.h"

#include <map>

namespace
{
    // The entry's path as the framework places it: backslashes count as separators.
    juce::String entryPath (const juce::ZipFile::ZipEntry& entry)
    {
        return entry.filename.replaceCharacter ('\\', '/');
    }

    bool isFolderEntry (const juce::String& path)
    {
        return path.endsWithChar ('/');
    }
}

BundleExtractor::BundleExtractor (const juce::File& archive)
    : zip (archive)
{
}

bool BundleExtractor::hasEntries() const
{
    return zip.getNumEntries() > 0;
}

juce::Result BundleExtractor::extractTo (const juce::File& folder)
{
    if (auto refused = refuseLinks (folder); refused.failed())
        return refused;

    if (auto extracted = zip.uncompressTo (folder, true); extracted.failed())
        return extracted;

    return checkSizes (folder);
}

juce::Result BundleExtractor::refuseLinks (const juce::File& folder) const
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);

        if (entry.isSymbolicLink)
            return juce::Result::fail (StatusMessages::symbolicLinkRefused (entry.filename));

        // A link already lying in the folder would be written through, wherever it points.
        const auto path = entryPath (entry);

        if (path.isNotEmpty() && folder.getChildFile (path).isSymbolicLink())
            return juce::Result::fail (StatusMessages::symbolicLinkInTheWay (folder.getChildFile (path).getFullPathName()));
    }

    return juce::Result::ok();
}

juce::Result BundleExtractor::checkSizes (const juce::File& folder) const
{
    // A later entry of the same name overwrites an earlier one, so the last size given counts.
    std::map<juce::String, juce::int64> expectedSizes;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);
        const auto path = entryPath (entry);

        if (path.isNotEmpty() && ! isFolderEntry (path))
            expectedSizes[path] = entry.uncompressedSize;
    }

    for (const auto& [path, expectedSize] : expectedSizes)
    {
        const auto file = folder.getChildFile (path);

        if (! file.existsAsFile() || file.getSize() != expectedSize)
            return juce::Result::fail (StatusMessages::incompleteFile (file.getFullPathName(), file.getSize(), expectedSize));
    }

    return juce::Result::ok();
}
