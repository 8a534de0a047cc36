#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Replaces a file with exactly these bytes. Unlike File::replaceWithData, which deletes the
    file when given no bytes, an empty string leaves an empty file.
*/
inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    if (! file.deleteFile() || ! file.create())
        return false;

    return bytes.empty() || file.appendData (bytes.data(), bytes.size());
}
