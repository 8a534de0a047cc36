#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A zip archive's end record and central directory, read before the framework's ZipFile reads
    them.

    The framework searches the last megabyte for the end record and then reads everything from the
    directory's offset to the end of the file into memory: with no end record that offset is 0, so a
    large body that is no archive is read whole. It reads only the 16- and 32-bit fields, so an
    archive that needs zip64 (more than 65535 entries, or sizes and offsets of 4 GB) is read in part,
    and it keeps no entry's CRC-32. Here the end record is looked for only where it can lie (the
    last 64 KiB + 22 bytes), the directory is read header by header, and the framework is given only
    archives that it reads whole.
*/
class ZipDirectory final
{
public:
    enum class Kind
    {
        notAnArchive,   // no end record, or a directory that is not where the record says
        needsZip64,     // a zip64 end record or locator, or a count, size or offset at its limit
        readable        // a classic archive whose every central header was read
    };

    struct Entry
    {
        juce::String name;
        juce::int64 uncompressedSize = 0;
        juce::uint32 crc = 0;
    };

    explicit ZipDirectory (const juce::File& archive);

    Kind getKind() const noexcept                       { return kind; }

    /** The central directory's entries in their order; empty unless the archive is readable. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    struct EndRecord
    {
        juce::int64 position = -1;
        int entryCount = 0;
        juce::uint32 directorySize = 0, directoryOffset = 0;
        bool zip64 = false;
    };

    static EndRecord findEndRecord (juce::InputStream& in);
    Kind readEntries (juce::InputStream& in, const EndRecord& record);

    Kind kind = Kind::notAnArchive;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipDirectory)
};
