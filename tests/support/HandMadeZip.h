#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes zip archives byte by byte, for entries that the framework's ZipFile::Builder cannot
    make: symbolic links (Unix mode bits in the external attributes), paths leading out of the
    target folder, and central-directory sizes that do not match the stored data.
    Entries are stored uncompressed.
*/
class HandMadeZip final
{
public:
    static constexpr juce::uint32 regularFileMode = 0100644;
    static constexpr juce::uint32 symbolicLinkMode = 0120777;

    HandMadeZip& file (const juce::String& name, const juce::String& content)
    {
        return add ({ name, asBlock (content), regularFileMode, -1 });
    }

    HandMadeZip& folder (const juce::String& name)
    {
        return add ({ name.endsWithChar ('/') ? name : name + "/", {}, 040755, -1 });
    }

    /** A link entry: its data is the path that the link points at. */
    HandMadeZip& symbolicLink (const juce::String& name, const juce::String& target)
    {
        return add ({ name, asBlock (target), symbolicLinkMode, -1 });
    }

    /** A file whose central directory claims another uncompressed size than the data it holds. */
    HandMadeZip& fileClaimingSize (const juce::String& name, const juce::String& content, juce::int64 claimedSize)
    {
        return add ({ name, asBlock (content), regularFileMode, claimedSize });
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
        }

        const auto directoryStart = (juce::uint32) out.getPosition();

        for (size_t i = 0; i < entries.size(); ++i)
            writeCentralHeader (out, entries[i], offsets[i]);

        const auto directorySize = (juce::uint32) out.getPosition() - directoryStart;

        out.writeInt ((int) 0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directorySize);
        out.writeInt ((int) directoryStart);
        out.writeShort (0);

        target.getParentDirectory().createDirectory();
        target.replaceWithData (out.getData(), out.getDataSize());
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
        juce::String name;
        juce::MemoryBlock data;
        juce::uint32 mode;
        juce::int64 claimedSize;   // -1: the real size
    };

    static juce::MemoryBlock asBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    HandMadeZip& add (Entry entry)
    {
        entries.push_back (std::move (entry));
        return *this;
    }

    static juce::uint32 uncompressedSize (const Entry& entry)
    {
        return (juce::uint32) (entry.claimedSize >= 0 ? entry.claimedSize : (juce::int64) entry.data.getSize());
    }

    // Version, flags, method (stored), time and date, CRC, both sizes, name length: shared by both headers.
    static void writeCommonFields (juce::MemoryOutputStream& out, const Entry& entry)
    {
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) ((2020 - 1980) << 9 | 1 << 5 | 1));
        out.writeInt ((int) crc32 (entry.data));
        out.writeInt ((int) entry.data.getSize());
        out.writeInt ((int) uncompressedSize (entry));
        out.writeShort ((short) entry.name.getNumBytesAsUTF8());
        out.writeShort (0);
    }

    static void writeLocalHeader (juce::MemoryOutputStream& out, const Entry& entry)
    {
        out.writeInt (0x04034b50);
        writeCommonFields (out, entry);
        out.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
    }

    static void writeCentralHeader (juce::MemoryOutputStream& out, const Entry& entry, juce::uint32 offset)
    {
        out.writeInt (0x02014b50);
        out.writeShort (0x031e);             // made by Unix, so the high attribute bits are a mode
        writeCommonFields (out, entry);
        out.writeShort (0);                  // comment length
        out.writeShort (0);                  // disk number
        out.writeShort (0);                  // internal attributes
        out.writeInt ((int) (entry.mode << 16));
        out.writeInt ((int) offset);
        out.write (entry.name.toRawUTF8(), entry.name.getNumBytesAsUTF8());
    }

    std::vector<Entry> entries;
};
