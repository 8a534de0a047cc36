#pragma once

#include "FlacFixtures.h"

#include <cstring>

/** Writes AIFF and WAV files byte by byte, at any depth, for the shapes that
    the framework's writers refuse: 12, 20 or 28-bit AIFF, 32-bit integer or 16-bit float WAV.

    Each sample is a word of the given depth, stored in the next whole number of bytes with its
    bits at the top (the rest zero), as both formats store depths that are not whole bytes:
    big-endian in AIFF, little-endian in WAV; a depth beyond 32 bits holds its word in its low
    32 bits. For floating-point files the words are the floats' bit patterns (floatWords makes
    them from 32-bit floats).
*/
namespace HandMadePcm
{
    struct Layout
    {
        double sampleRate = 44100.0;
        int numChannels = 2;
        int bitsPerSample = 16;
        bool floatingPoint = false;   // AIFF: an AIFF-C file compressed as "fl32"; WAV: format tag 3
    };

    /** The bit patterns of 32-bit floats, one vector per channel, as words for a float file. */
    inline FlacFixtures::ChannelSamples floatWords (const std::vector<std::vector<float>>& samples)
    {
        FlacFixtures::ChannelSamples words;

        for (const auto& channel : samples)
        {
            auto& out = words.emplace_back (channel.size());
            std::memcpy (out.data(), channel.data(), channel.size() * sizeof (float));
        }

        return words;
    }

    namespace Detail
    {
        inline int bytesPerSample (const Layout& layout) { return (layout.bitsPerSample + 7) / 8; }

        /** The frames' bytes, interleaved, each word moved to the top of its bytes. */
        inline juce::MemoryBlock sampleBytes (const Layout& layout, const FlacFixtures::ChannelSamples& samples, bool bigEndian)
        {
            const auto width = bytesPerSample (layout);
            const auto shift = width * 8 - layout.bitsPerSample;
            const auto numFrames = samples.empty() ? size_t (0) : samples.front().size();
            juce::MemoryOutputStream out;

            for (size_t frame = 0; frame < numFrames; ++frame)
            {
                for (const auto& channel : samples)
                {
                    const auto word = (juce::uint64) (juce::uint32) channel[frame] << shift;

                    for (int i = 0; i < width; ++i)
                        out.writeByte ((char) (word >> (8 * (bigEndian ? width - 1 - i : i))));
                }
            }

            return out.getMemoryBlock();
        }

        /** A sample rate as the 80-bit extended float of an AIFF COMM chunk (whole rates only). */
        inline void writeExtended (juce::OutputStream& out, double sampleRate)
        {
            const auto rate = (juce::uint64) sampleRate;
            int topBit = 63;

            while (((rate >> topBit) & 1) == 0)
                --topBit;

            out.writeShortBigEndian ((short) (16383 + topBit));
            out.writeInt64BigEndian ((juce::int64) (rate << (63 - topBit)));
        }

        inline void writeChunk (juce::OutputStream& out, const char* name, const juce::MemoryBlock& body, bool bigEndian)
        {
            out.write (name, 4);

            if (bigEndian)
                out.writeIntBigEndian ((int) body.getSize());
            else
                out.writeInt ((int) body.getSize());

            out << body;

            if (body.getSize() % 2 != 0)
                out.writeByte (0);
        }
    }

    /** An AIFF file (an AIFF-C file for floats) holding these words. */
    inline juce::MemoryBlock aiff (const Layout& layout, const FlacFixtures::ChannelSamples& samples)
    {
        using namespace Detail;
        const auto numFrames = samples.empty() ? 0 : (int) samples.front().size();

        juce::MemoryOutputStream common;
        common.writeShortBigEndian ((short) layout.numChannels);
        common.writeIntBigEndian (numFrames);
        common.writeShortBigEndian ((short) layout.bitsPerSample);
        writeExtended (common, layout.sampleRate);

        if (layout.floatingPoint)
        {
            common.write ("fl32", 4);
            common.writeByte (12);                // the compression's name, a Pascal string
            common.write ("32-bit float", 12);
            common.writeByte (0);                 // padded to an even length
        }

        juce::MemoryOutputStream sound;
        sound.writeIntBigEndian (0);   // offset
        sound.writeIntBigEndian (0);   // block size
        sound << sampleBytes (layout, samples, true);

        juce::MemoryOutputStream form;
        form.write (layout.floatingPoint ? "AIFC" : "AIFF", 4);

        if (layout.floatingPoint)
        {
            juce::MemoryOutputStream version;
            version.writeIntBigEndian ((int) 0xa2805140);
            writeChunk (form, "FVER", version.getMemoryBlock(), true);
        }

        writeChunk (form, "COMM", common.getMemoryBlock(), true);
        writeChunk (form, "SSND", sound.getMemoryBlock(), true);

        juce::MemoryOutputStream file;
        writeChunk (file, "FORM", form.getMemoryBlock(), true);
        return file.getMemoryBlock();
    }

    /** A WAV file with a plain format chunk (tag 1 for integers, 3 for floats) holding these words. */
    inline juce::MemoryBlock wav (const Layout& layout, const FlacFixtures::ChannelSamples& samples)
    {
        using namespace Detail;
        const auto blockAlign = layout.numChannels * bytesPerSample (layout);

        juce::MemoryOutputStream format;
        format.writeShort ((short) (layout.floatingPoint ? 3 : 1));
        format.writeShort ((short) layout.numChannels);
        format.writeInt ((int) layout.sampleRate);
        format.writeInt ((int) layout.sampleRate * blockAlign);
        format.writeShort ((short) blockAlign);
        format.writeShort ((short) layout.bitsPerSample);

        juce::MemoryOutputStream riff;
        riff.write ("WAVE", 4);
        writeChunk (riff, "fmt ", format.getMemoryBlock(), false);
        writeChunk (riff, "data", sampleBytes (layout, samples, false), false);

        juce::MemoryOutputStream file;
        writeChunk (file, "RIFF", riff.getMemoryBlock(), false);
        return file.getMemoryBlock();
    }
}
