#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Writes zip archives byte by byte, for entries that the framework's ZipFile::Builder cannot
    make: symbolic links (Unix mode bits in the external attributes), paths leading out of the
    target folder, names of any bytes (not UTF-8, with NUL, empty), folder entries that hold data,
    central-directory sizes that do not match the data, zip64 end records or a count wrapped
    without them, data descriptors, other compression methods and flags, a directory padded with
    zeros, and central headers made long by extra fields. Entries are stored uncompressed unless
    made by deflated().
*/
class HandMadeZip final
{
public:
    static constexpr juce::uint32 regularFileMode = 0100644;
    static constexpr juce::uint32 symbolicLinkMode = 0120777;
    static constexpr juce::uint32 folderMode = 040755;

    enum class Zip64
    {
        none,         // the classic end record only, its fields cut to 16 and 32 bits
        whenNeeded,   // as `zip` writes more than 65535 entries: a zip64 record, the counts at their limit
        forced,       // as `zip -fz` writes: a zip64 record, the directory's offset at its limit
        wrapped       // as older writers write more than 65535 entries: no zip64 record, the count modulo 65536
    };

    static constexpr juce::uint16 encryptedFlag = 1;        // general-purpose bit 0
    static constexpr juce::uint16 dataDescriptorFlag = 8;   // bit 3: CRC and sizes follow the data

    HandMadeZip& file (const juce::String& name, const juce::String& content)
    {
        return add (stored (name, asBlock (content), regularFileMode, -1));
    }

    HandMadeZip& folder (const juce::String& name)
    {
        return folderHolding (name, {});
    }

    /** A folder entry that holds data, as no archiver writes one. */
    HandMadeZip& folderHolding (const juce::String& name, const juce::String& content)
    {
        return add (stored (name.endsWithChar ('/') ? name : name + "/", asBlock (content), folderMode, -1));
    }

    /** A file whose name is exactly these bytes, UTF-8 or not. */
    HandMadeZip& fileNamedBytes (const std::string& name, const juce::String& content)
    {
        auto entry = stored ({}, asBlock (content), regularFileMode, -1);
        entry.name = name;
        return add (std::move (entry));
    }

    /** A link entry: its data is the path that the link points at. */
    HandMadeZip& symbolicLink (const juce::String& name, const juce::String& target)
    {
        return add (stored (name, asBlock (target), symbolicLinkMode, -1));
    }

    /** A file whose central directory claims another uncompressed size than the data it holds. */
    HandMadeZip& fileClaimingSize (const juce::String& name, const juce::String& content, juce::int64 claimedSize)
    {
        return add (stored (name, asBlock (content), regularFileMode, claimedSize));
    }

    /** A deflated file, optionally claiming another uncompressed size than its data inflates to. */
    HandMadeZip& deflated (const juce::String& name, const juce::MemoryBlock& content, juce::int64 claimedSize = -1)
    {
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream deflater (compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
            deflater.write (content.getData(), content.getSize());
        }

        return add ({ name.toStdString(), compressed.getMemoryBlock(), regularFileMode, 8, crc32 (content),
                      (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) content.getSize()) });
    }

    /** An entry whose data is stored as given, its header naming this method and these flags. */
    HandMadeZip& fileUsing (const juce::String& name, const juce::String& data, juce::uint16 method, juce::uint16 flags = 0)
    {
        auto entry = stored (name, asBlock (data), regularFileMode, -1);
        entry.method = (short) method;
        entry.flags = flags;
        return add (std::move (entry));
    }

    /** Gives the entry added last an extra field of this many bytes (at least 4: an id that no
        reader knows, its length and zeros) in its central header; its local header has none.
    */
    HandMadeZip& withCentralExtraField (juce::uint16 bytes)
    {
        jassert (! entries.empty() && bytes >= 4);
        entries.back().centralExtraField = bytes;
        return *this;
    }

    HandMadeZip& withZip64 (Zip64 records)
    {
        zip64 = records;
        return *this;
    }

    /** The CRC-32 and sizes of every entry added so far after its data, as streaming writers put them. */
    HandMadeZip& withDataDescriptors()
    {
        for (auto& entry : entries)
            entry.flags = (juce::uint16) (entry.flags | dataDescriptorFlag);

        return *this;
    }

    /** Zeros between the last central header and the end record, counted in the directory's size;
        the file is sparse there.
    */
    HandMadeZip& withDirectoryPadding (juce::int64 bytes)
    {
        padding = bytes;
        return *this;
    }

    void writeTo (const juce::File& target) const
    {
        juce::MemoryOutputStream out;
        std::vector<juce::uint32> offsets;

        for (const auto& entry : entries)
        {
            offsets.push_back ((juce::uint32) out.getPosition());
            writeLocalHeader (out, entry);
            out.write (entry.data.getData(), entry.data.getSize());

            if ((entry.flags & dataDescriptorFlag) != 0)
                writeDataDescriptor (out, entry);
        }

        const auto directoryStart = (juce::uint32) out.getPosition();

        for (size_t i = 0; i < entries.size(); ++i)
            writeCentralHeader (out, entries[i], offsets[i]);

        const auto directorySize = (juce::uint32) (out.getPosition() - (juce::int64) directoryStart + padding);
        const bool withZip64Record = zip64 == Zip64::forced || (zip64 == Zip64::whenNeeded && entries.size() > 0xffff);
        juce::MemoryOutputStream tail;

        if (withZip64Record)
            writeZip64Records (tail, (juce::int64) out.getPosition() + padding, directoryStart, directorySize);

        const auto count = (short) (zip64 == Zip64::wrapped ? entries.size() % 0x10000
                                                            : juce::jmin (entries.size(), (size_t) 0xffff));

        tail.writeInt ((int) 0x06054b50);
        tail.writeShort (0);
        tail.writeShort (0);
        tail.writeShort (count);
        tail.writeShort (count);
        tail.writeInt ((int) directorySize);
        tail.writeInt ((int) (zip64 == Zip64::forced ? 0xffffffffu : directoryStart));
        tail.writeShort (0);

        target.getParentDirectory().createDirectory();
        target.deleteFile();
        juce::FileOutputStream file (target);
        file.write (out.getData(), out.getDataSize());
        file.setPosition ((juce::int64) out.getDataSize() + padding);
        file.write (tail.getData(), tail.getDataSize());
    }

    static juce::uint32 crc32 (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= (juce::uint8) data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

private:
    struct Entry
    {
        std::string name;         // its bytes, as the headers hold them
        juce::MemoryBlock data;   // as stored in the archive
        juce::uint32 mode;
        short method;             // 0: stored, 8: deflated
        juce::uint32 crc;
        juce::uint32 uncompressedSize;
        juce::uint16 flags = 0;
        juce::uint16 centralExtraField = 0;
    };

    static Entry stored (const juce::String& name, juce::MemoryBlock data, juce::uint32 mode, juce::int64 claimedSize)
    {
        const auto crc = crc32 (data);
        const auto size = (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) data.getSize());
        return { name.toStdString(), std::move (data), mode, 0, crc, size };
    }

    static juce::MemoryBlock asBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    HandMadeZip& add (Entry entry)
    {
        entries.push_back (std::move (entry));
        return *this;
    }

    // Version, flags, method, time and date, CRC, both sizes, name length: shared by both headers.
    // A local header whose entry has a data descriptor leaves the CRC and sizes at zero.
    static void writeCommonFields (juce::MemoryOutputStream& out, const Entry& entry, bool local)
    {
        const auto extraField = local ? 0 : entry.centralExtraField;
        const bool deferred = local && (entry.flags & dataDescriptorFlag) != 0;

        out.writeShort (20);
        out.writeShort ((short) entry.flags);
        out.writeShort (entry.method);
        out.writeShort (0);
        out.writeShort ((short) ((2020 - 1980) << 9 | 1 << 5 | 1));
        out.writeInt (deferred ? 0 : (int) entry.crc);
        out.writeInt (deferred ? 0 : (int) entry.data.getSize());
        out.writeInt (deferred ? 0 : (int) entry.uncompressedSize);
        out.writeShort ((short) entry.name.size());
        out.writeShort ((short) extraField);
    }

    static void writeLocalHeader (juce::MemoryOutputStream& out, const Entry& entry)
    {
        out.writeInt (0x04034b50);
        writeCommonFields (out, entry, true);
        out.write (entry.name.data(), entry.name.size());
    }

    static void writeDataDescriptor (juce::MemoryOutputStream& out, const Entry& entry)
    {
        out.writeInt (0x08074b50);
        out.writeInt ((int) entry.crc);
        out.writeInt ((int) entry.data.getSize());
        out.writeInt ((int) entry.uncompressedSize);
    }

    static void writeCentralHeader (juce::MemoryOutputStream& out, const Entry& entry, juce::uint32 offset)
    {
        out.writeInt (0x02014b50);
        out.writeShort (0x031e);             // made by Unix, so the high attribute bits are a mode
        writeCommonFields (out, entry, false);
        out.writeShort (0);                  // comment length
        out.writeShort (0);                  // disk number
        out.writeShort (0);                  // internal attributes
        out.writeInt ((int) (entry.mode << 16));
        out.writeInt ((int) offset);
        out.write (entry.name.data(), entry.name.size());

        if (entry.centralExtraField > 0)
        {
            out.writeShort ((short) 0x7151);
            out.writeShort ((short) (entry.centralExtraField - 4));
            out.writeRepeatedByte (0, (size_t) entry.centralExtraField - 4);
        }
    }

    // The zip64 end record (every count and size in 64 bits) and the locator that points at it.
    void writeZip64Records (juce::MemoryOutputStream& out, juce::int64 recordStart, juce::uint32 directoryStart,
                            juce::uint32 directorySize) const
    {
        out.writeInt (0x06064b50);
        out.writeInt64 (44);          // the record's size after this field
        out.writeShort (0x031e);
        out.writeShort (45);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt64 ((juce::int64) entries.size());
        out.writeInt64 ((juce::int64) entries.size());
        out.writeInt64 (directorySize);
        out.writeInt64 (directoryStart);

        out.writeInt (0x07064b50);
        out.writeInt (0);
        out.writeInt64 (recordStart);
        out.writeInt (1);
    }

    std::vector<Entry> entries;
    Zip64 zip64 = Zip64::none;
    juce::int64 padding = 0;
};
