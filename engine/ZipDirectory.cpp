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

    constexpr juce::uint16 encryptedFlag = 1;   // general-purpose bit 0
    constexpr juce::uint16 aesMethod = 99;      // the method that AES-encrypted entries name

    // The name is judged on its bytes here, before anything makes a string of them.
    ZipDirectory::Entry entryOf (const char* header, const juce::MemoryBlock& nameBytes)
    {
        const auto name = NameBytes::read (static_cast<const char*> (nameBytes.getData()), nameBytes.getSize());

        return { name.text,
                 name.verdict,
                 (juce::int64) read32 (header + 24),
                 read32 (header + 16),
                 read16 (header + 10),
                 (read16 (header + 8) & encryptedFlag) != 0 || read16 (header + 10) == aesMethod };
    }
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

    // A directory too large for the framework is still read through, header by header, for what
    // else is wrong with it, but none of its entries is kept: memory stays the same for any size.
    directorySize = record.directorySize;
    const bool keepEntries = directorySize <= maxDirectorySize;
    declaredCount = record.entryCount;

    if (keepEntries)
        entries.reserve ((size_t) declaredCount);

    // Header after header until the declared size is used up or the next bytes are no header.
    // Headers beyond the count are only counted: what is kept follows the count, at most 65535.
    while (left >= centralHeaderSize)
    {
        if (directory.read (header, centralHeaderSize) != centralHeaderSize)
            return Kind::notAnArchive;

        if (read32 (header) != centralHeaderSignature)
            break;

        const auto nameLength = read16 (header + 28);
        const auto skipped = read16 (header + 30) + read16 (header + 32);   // extra field and comment
        left -= centralHeaderSize + nameLength + skipped;

        if (left < 0)
            return Kind::notAnArchive;

        if (read32 (header + 20) == sizeLimit || read32 (header + 24) == sizeLimit || read32 (header + 42) == sizeLimit)
            return Kind::needsZip64;

        if (++headerCount > declaredCount || ! keepEntries)
        {
            directory.skipNextBytes (nameLength + skipped);
            continue;
        }

        name.setSize (nameLength);

        if (nameLength > 0 && directory.read (name.getData(), nameLength) != nameLength)
            return Kind::notAnArchive;

        directory.skipNextBytes (skipped);
        entries.push_back (entryOf (header, name));
    }

    // Fewer headers than counted is a damaged directory, as is a header cut short by the size.
    if (headerCount < declaredCount)
        return Kind::notAnArchive;

    if (headerCount > declaredCount)
        return Kind::countMismatch;

    if (left > 0)
    {
        unaccountedBytes = left;
        return Kind::unaccounted;
    }

    return keepEntries ? Kind::readable : Kind::tooLarge;
}
