#include "ZipDirectory.h"

namespace
{
    constexpr juce::uint32 endRecordSignature = 0x06054b50;
    constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    constexpr juce::uint32 centralHeaderSignature = 0x02014b50;

    constexpr int endRecordSize = 22;
    constexpr int maxCommentSize = 65535;
    constexpr int zip64LocatorSize = 20;
    constexpr int centralHeaderSize = 46;

    // A classic field at its limit means "the real value is in the zip64 record".
    constexpr juce::uint16 countLimit = 0xffff;
    constexpr juce::uint32 sizeLimit = 0xffffffff;

    juce::uint16 read16 (const char* bytes) { return juce::ByteOrder::littleEndianShort (bytes); }
    juce::uint32 read32 (const char* bytes) { return juce::ByteOrder::littleEndianInt (bytes); }
}

ZipDirectory::ZipDirectory (const juce::File& archive)
{
    juce::FileInputStream in (archive);

    if (! in.openedOk())
        return;

    const auto record = findEndRecord (in);

    if (record.position < 0)
        return;

    kind = record.zip64 ? Kind::needsZip64 : readEntries (in, record);

    if (kind != Kind::readable)
        entries.clear();
}

ZipDirectory::EndRecord ZipDirectory::findEndRecord (juce::InputStream& in)
{
    // The record is the last 22 bytes and its comment; a zip64 locator lies right before it.
    const auto size = in.getTotalLength();
    const auto tailStart = juce::jmax ((juce::int64) 0, size - endRecordSize - maxCommentSize - zip64LocatorSize);
    const auto tailSize = (size_t) (size - tailStart);
    juce::MemoryBlock tail;

    if (size < endRecordSize || ! in.setPosition (tailStart) || in.readIntoMemoryBlock (tail, (ssize_t) tailSize) != tailSize)
        return {};

    const auto at = [&tail, tailStart] (juce::int64 position)
    {
        return static_cast<const char*> (tail.getData()) + (position - tailStart);
    };

    // Searched in the framework's own order (steps of 22 bytes back from the end, each step from
    // its lowest byte), so that both take the same record.
    for (auto step = size - endRecordSize;; step -= endRecordSize)
    {
        const auto stepStart = juce::jmax (step, (juce::int64) 0);

        for (auto position = juce::jmax (stepStart, tailStart); position < stepStart + endRecordSize && position + 4 <= size; ++position)
        {
            if (read32 (at (position)) != endRecordSignature)
                continue;

            if (position + endRecordSize > size)
                return {};

            const auto* record = at (position);
            EndRecord found;
            found.position = position;
            found.entryCount = read16 (record + 10);
            found.directorySize = read32 (record + 12);
            found.directoryOffset = read32 (record + 16);
            found.zip64 = read16 (record + 8) == countLimit || read16 (record + 10) == countLimit
                          || found.directorySize == sizeLimit || found.directoryOffset == sizeLimit
                          || (position - zip64LocatorSize >= tailStart
                              && read32 (at (position - zip64LocatorSize)) == zip64LocatorSignature);
            return found;
        }

        if (stepStart <= tailStart)
            return {};
    }
}

ZipDirectory::Kind ZipDirectory::readEntries (juce::InputStream& in, const EndRecord& record)
{
    // The framework reads from the directory's start to the end of the file: a directory that ends
    // where the record begins keeps that read to the directory itself.
    if ((juce::int64) record.directoryOffset + record.directorySize != record.position
         || ! in.setPosition (record.directoryOffset))
        return Kind::notAnArchive;

    juce::BufferedInputStream directory (in, 65536);
    auto left = (juce::int64) record.directorySize;
    char header[centralHeaderSize];
    juce::MemoryBlock name;

    entries.reserve ((size_t) record.entryCount);

    for (int i = 0; i < record.entryCount; ++i)
    {
        if (directory.read (header, centralHeaderSize) != centralHeaderSize || read32 (header) != centralHeaderSignature)
            return Kind::notAnArchive;

        const auto nameLength = read16 (header + 28);
        const auto skipped = read16 (header + 30) + read16 (header + 32);   // extra field and comment
        left -= centralHeaderSize + nameLength + skipped;
        name.setSize (nameLength);

        if (left < 0 || (nameLength > 0 && directory.read (name.getData(), nameLength) != nameLength))
            return Kind::notAnArchive;

        directory.skipNextBytes (skipped);

        const auto compressedSize = read32 (header + 20);
        const auto uncompressedSize = read32 (header + 24);

        if (compressedSize == sizeLimit || uncompressedSize == sizeLimit || read32 (header + 42) == sizeLimit)
            return Kind::needsZip64;

        entries.push_back ({ juce::String::fromUTF8 (static_cast<const char*> (name.getData()), nameLength),
                             (juce::int64) uncompressedSize,
                             read32 (header + 16) });
    }

    return Kind::readable;
}
