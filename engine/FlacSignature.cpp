/*
 * Decides whether a FLAC file's samples match the MD5 signature in its stream information block.
 * check reads that block, and a file fails as damaged when the block cannot be read or when its
 * channel count, bit depth or known length differ from the decoded samples. Otherwise a signature
 * of all zeros gives absent. Any other signature is compared with a digest of the samples, rebuilt
 * one 4096-frame slice at a time into the byte form the encoder hashed.
 */
#include "FlacSignature.h"
#include "Md5.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <optional>

namespace FlacSignature
{
namespace
{
    std::optional<FLAC__StreamMetadata_StreamInfo> readStreamInfo (const juce::File& flacFile)
    {
        FLAC__StreamMetadata metadata {};

        // The path goes to libFLAC as UTF-8. Any failure to find or parse the stream information
        // answers nothing, which check then reports as a mismatch.
        if (! FLAC__metadata_get_streaminfo (flacFile.getFullPathName().toRawUTF8(), &metadata))
            return std::nullopt;

        return metadata.data.stream_info;
    }

    /** Feeds the samples to the digest in the stream's canonical byte form, a slice at a time. */
    template <int bytesPerSample>
    Md5::Digest digestOf (const int* const* channels, int numChannels, juce::int64 numFrames, int bitsPerSample)
    {
        constexpr juce::int64 framesPerSlice = 4096;
        // The reader left-justifies each sample in 32 bits. An arithmetic shift right by 32 minus
        // the depth brings it back to its own width and keeps its sign: at 16 bits, the shift is
        // 16.
        const auto shift = 32 - bitsPerSample;

        // Sized for a full slice. The last slice may be shorter, so the digest is fed only up to
        // where the write pointer stopped.
        std::vector<juce::uint8> slice ((size_t) (framesPerSlice * numChannels * bytesPerSample));
        Md5 digest;

        for (juce::int64 start = 0; start < numFrames; start += framesPerSlice)
        {
            const auto end = std::min (numFrames, start + framesPerSlice);
            auto* out = slice.data();

            for (auto frame = start; frame < end; ++frame)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    // The cast keeps the two's complement bits, so a negative 16-bit sample such
                    // as -2 gives the low bytes 0xFE 0xFF.
                    const auto sample = (juce::uint32) (channels[channel][frame] >> shift);

                    // Least significant byte first, only as many bytes as the depth needs.
                    for (int byte = 0; byte < bytesPerSample; ++byte)
                        *out++ = (juce::uint8) (sample >> (8 * byte));
                }
            }

            digest.update (slice.data(), (size_t) (out - slice.data()));
        }

        return digest.finish();
    }

    Md5::Digest digestOf (const int* const* channels, int numChannels, juce::int64 numFrames, int bitsPerSample)
    {
        // Rounds the depth up to whole bytes: 16 bits gives 2, 20 and 24 give 3, and 8 gives 1.
        switch ((bitsPerSample + 7) / 8)
        {
            case 1:  return digestOf<1> (channels, numChannels, numFrames, bitsPerSample);
            case 2:  return digestOf<2> (channels, numChannels, numFrames, bitsPerSample);
            case 3:  return digestOf<3> (channels, numChannels, numFrames, bitsPerSample);
            // Covers 25 to 32 bits, and also any depth outside 1 to 24.
            default: return digestOf<4> (channels, numChannels, numFrames, bitsPerSample);
        }
    }

    // FLAC's total_samples counts frames, one sample per channel, so it is compared with
    // numFrames.
    bool describesTheSamples (const FLAC__StreamMetadata_StreamInfo& info, int numChannels,
                              juce::int64 numFrames, int bitsPerSample)
    {
        // A total of 0 means that the encoder did not know the length.
        return (int) info.channels == numChannels
            && (int) info.bits_per_sample == bitsPerSample
            && (info.total_samples == 0 || info.total_samples == (FLAC__uint64) numFrames);
    }
}

Verdict check (const juce::File& flacFile, const int* const* channels, int numChannels,
                juce::int64 numFrames, int bitsPerSample)
{
    const auto info = readStreamInfo (flacFile);

    // Checked before any hashing, so an unreadable or inconsistent header is a mismatch without
    // the cost of a digest.
    if (! info.has_value() || ! describesTheSamples (*info, numChannels, numFrames, bitsPerSample))
        return Verdict::mismatch;

    Md5::Digest stored {};
    std::copy (std::begin (info->md5sum), std::end (info->md5sum), stored.begin());

    // An encoder that computed no signature leaves all 16 bytes zero, which no real comparison
    // could match.
    if (std::all_of (stored.begin(), stored.end(), [] (juce::uint8 b) { return b == 0; }))
        return Verdict::absent;

    return digestOf (channels, numChannels, numFrames, bitsPerSample) == stored ? Verdict::matches
                                                                                : Verdict::mismatch;
}
}
