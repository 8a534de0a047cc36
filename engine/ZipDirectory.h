#pragma once

#include "NameBytes.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A zip archive's end record and central directory, read before the framework's ZipFile reads
    them.

    The framework searches the last megabyte for the end record and then reads everything from the
    directory's offset to the end of the file into memory: with no end record that offset is 0, so a
    large body that is no archive is read whole. It reads only the 16- and 32-bit fields, so an
    archive that needs zip64 (more than 65535 entries, or sizes and offsets of 4 GB) is read in part,
    and it keeps no entry's CRC-32. Here the end record is looked for only where it can lie (the
    last 64 KiB + 22 bytes), the directory is read header by header over its whole declared size, and
    the framework is given only archives that it reads whole: a count that older writers wrapped at
    65536 would have it read part of the archive, and bytes that no header accounts for would have
    its memory follow a size that the archive merely declares. Real headers with long extra fields
    would have its memory follow the directory's size: a directory larger than maxDirectorySize is
    refused too.
*/
class ZipDirectory final
{
public:
    enum class Kind
    {
        notAnArchive,   // no end record, or a directory that is not where the record says
        needsZip64,     // a zip64 end record or locator, or a count, size or offset at its limit
        countMismatch,  // the directory holds more headers than the end record counts
        unaccounted,    // after the counted headers, the directory holds bytes that are no header
        tooLarge,       // a classic archive whose directory is larger than maxDirectorySize
        readable        // a classic archive whose every central header was read
    };

    struct Entry
    {
        juce::String name;                 // for a name that breaks the rule, its bytes escaped
        NameBytes::Verdict nameVerdict = NameBytes::Verdict::valid;
        juce::int64 uncompressedSize = 0;
        juce::uint32 crc = 0;
        juce::uint16 method = 0;    // 0 stored, 8 deflated, anything else a method the framework cannot read
        bool encrypted = false;
    };

    /** The largest central directory given to the framework, which reads it whole and then builds
        an entry object per header, beside the entries kept here. 16 MiB takes 65534 entries with
        names of 200 bytes (a 16.1 MB directory), whose whole extraction raised the peak RSS by
        51.4 MiB; a directory of 256 headers at this size, made of long extra fields, by 16 MiB.
    */
    static constexpr juce::int64 maxDirectorySize = 16 * 1024 * 1024;

    explicit ZipDirectory (const juce::File& archive);

    Kind getKind() const noexcept                       { return kind; }

    /** The central directory's entries in their order; empty unless the archive is readable. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The end record's count and, for countMismatch, the headers that the directory holds. */
    int getDeclaredCount() const noexcept               { return declaredCount; }
    int getHeaderCount() const noexcept                 { return headerCount; }

    /** For unaccounted, the bytes of the directory that follow its last header. */
    juce::int64 getUnaccountedBytes() const noexcept    { return unaccountedBytes; }

    /** The directory's size as the end record declares it. */
    juce::int64 getDirectorySize() const noexcept       { return directorySize; }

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
    int declaredCount = 0, headerCount = 0;
    juce::int64 unaccountedBytes = 0, directorySize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipDirectory)
};
