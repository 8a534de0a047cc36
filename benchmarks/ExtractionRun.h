#pragma once

#include <juce_core/juce_core.h>

/** Extracts one bundle archive into a folder as the download job does: the archive must have
    entries, then the engine's extractor unpacks it and checks every entry's size on disk.
*/
class ExtractionRun final
{
public:
    /** Answers the extractor's result, or a failure when the archive has no entries. */
    static juce::Result extract (const juce::File& archive, const juce::File& folder);
};
