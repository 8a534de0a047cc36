#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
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

/** Flips one bit in the middle of the first place in the file that holds exactly these bytes, as
    damage in transit does. False when the bytes are not there.
*/
inline bool flipBitInside (const juce::File& file, const juce::MemoryBlock& inside)
{
    juce::MemoryBlock bytes;

    if (inside.isEmpty() || ! file.loadFileAsData (bytes))
        return false;

    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const auto* wanted = static_cast<const char*> (inside.getData());
    const auto* found = std::search (begin, end, wanted, wanted + inside.getSize());

    if (found == end)
        return false;

    const auto at = (size_t) (found - begin) + inside.getSize() / 2;
    bytes[at] = (char) (bytes[at] ^ 0x04);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** Appends the bytes to the file again and again, up to the given size in all: a large file made
    without holding it in memory.
*/
inline bool appendRepeated (const juce::File& file, const std::string& bytes, juce::int64 totalSize)
{
    juce::FileOutputStream out (file);

    if (out.failedToOpen() || bytes.empty())
        return false;

    for (juce::int64 written = 0; written < totalSize; written += (juce::int64) bytes.size())
        if (! out.write (bytes.data(), (size_t) std::min ((juce::int64) bytes.size(), totalSize - written)))
            return false;

    out.flush();
    return out.getStatus().wasOk();
}
