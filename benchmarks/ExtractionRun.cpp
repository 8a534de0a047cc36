/*
 * Fails on an archive with no entries, naming its path; otherwise answers the extractor's result
 * for unpacking into the folder.
 */
#include "ExtractionRun.h"

#include "BundleExtractor.h"

juce::Result ExtractionRun::extract (const juce::File& archive, const juce::File& folder)
{
    BundleExtractor extractor (archive);

    if (! extractor.hasEntries())
        return juce::Result::fail ("no entries in " + archive.getFullPathName());

    return extractor.extractTo (folder);
}
