/*
 * Checks the fixtures themselves before other tests lean on them. Each test writes into a
 * TemporaryFolder and reads the file back, through decode or libFLAC's metadata reader. It then
 * compares samples or stream-information fields with what was written. The header rewrites are
 * checked field by field against libFLAC's own parse of the changed bytes, including the
 * neighbouring fields that share their bytes.
 */
#include "FlacFixtures.h"
#include "TemporaryFolder.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

using namespace FlacFixtures;

namespace
{
    // One named round trip; the name appears in failure traces through SCOPED_TRACE.
    struct RoundTrip
    {
        const char* name;
        AudioFormatSpec format;
        ChannelSamples samples;
    };

    juce::File scratchFile (const TemporaryFolder& folder, const juce::String& name)
    {
        return folder.getFile().getChildFile (name);
    }
}

// The conversion tests judge exactness through these fixtures, so they must be exact themselves:
// what a fixture writes is what the decoder gives back, at full scale and in both formats.
TEST (FlacFixtures, WrittenFilesDecodeToTheirExactSamples)
{
    // The 16-bit cases hold every value and the 24-bit ramps reach both extremes. The last case
    // checks that a file with no frames is still written and readable.
    const std::vector<RoundTrip> cases {
        { "16-bit mono, every value",     { 44100.0, 1, 16 }, everySixteenBitValue (1) },
        { "16-bit stereo, every value",   { 48000.0, 2, 16 }, everySixteenBitValue (2) },
        { "24-bit mono, full ramp",       { 96000.0, 1, 24 }, fullRange24BitRamp (1, 100003) },
        { "24-bit stereo, full ramp",     { 22050.0, 2, 24 }, fullRange24BitRamp (2, 100003) },
        { "24-bit stereo, loud noise",    { 44100.0, 2, 24 }, loudNoise (2, 50000, 24) },
        { "16-bit stereo, no samples",    { 44100.0, 2, 16 }, noSamples (2) },
    };

    const TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Both extensions reuse the same name, and the writers delete any earlier file before
        // writing.
        for (const auto* extension : { ".flac", ".wav" })
        {
            SCOPED_TRACE (extension);
            const auto file = scratchFile (folder, juce::String ("fixture") + extension);
            const bool written = juce::String (extension) == ".flac" ? writeFlac (file, c.format, c.samples)
                                                                      : writeWav (file, c.format, c.samples);
            ASSERT_TRUE (written);

            const auto decoded = decode (file);
            ASSERT_TRUE (decoded.readable);
            EXPECT_EQ (decoded.format.sampleRate, c.format.sampleRate);
            EXPECT_EQ (decoded.format.numChannels, c.format.numChannels);
            EXPECT_EQ (decoded.format.bitsPerSample, c.format.bitsPerSample);
            // Whole vectors are compared, so each channel's length and every value must match.
            EXPECT_TRUE (decoded.samples == c.samples);
        }
    }
}

TEST (FlacFixtures, GeneratorsReachTheEndsOfTheirRange)
{
    const auto sixteen = everySixteenBitValue (2);
    EXPECT_EQ (sixteen[0].size(), 65536u);
    EXPECT_EQ (sixteen[0].front(), -32768);
    EXPECT_EQ (sixteen[0].back(), 32767);
    // Odd channels run downwards, so the second channel starts at the top.
    EXPECT_EQ (sixteen[1].front(), 32767);

    const auto ramp = fullRange24BitRamp (1, 1000);
    EXPECT_EQ (ramp[0].front(), -8388608);
    EXPECT_EQ (ramp[0].back(), 8388607);

    const auto noise = loudNoise (1, 10000, 16);
    const auto [lowest, highest] = std::minmax_element (noise[0].begin(), noise[0].end());
    // Seed 1 makes the noise repeatable; with 10000 samples over the 16-bit range, both thresholds
    // lie near the ends.
    EXPECT_LT (*lowest, -30000);
    EXPECT_GT (*highest, 30000);
}

TEST (FlacFixtures, ClearingTheSignatureKeepsTheFileDecodable)
{
    const TemporaryFolder folder;
    const auto file = scratchFile (folder, "unsigned.flac");
    const auto samples = loudNoise (2, 4096, 16);
    ASSERT_TRUE (writeFlac (file, { 44100.0, 2, 16 }, samples));

    juce::MemoryBlock before;
    file.loadFileAsData (before);
    ASSERT_TRUE (clearSignature (file));

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    ASSERT_EQ (after.getSize(), before.getSize());

    const auto* bytes = static_cast<const juce::uint8*> (after.getData());
    // Bytes 26 to 41 are the signature. The non-zero check on the original proves the writer
    // stored one; without it, the all-zero check would prove nothing.
    EXPECT_TRUE (std::all_of (bytes + 26, bytes + 42, [] (juce::uint8 b) { return b == 0; }));
    EXPECT_FALSE (std::all_of (static_cast<const juce::uint8*> (before.getData()) + 26,
                               static_cast<const juce::uint8*> (before.getData()) + 42,
                               [] (juce::uint8 b) { return b == 0; }));
    // A zeroed signature must not stop decode from returning the exact samples.
    EXPECT_TRUE (decode (file).samples == samples);
}

namespace
{
    FLAC__StreamMetadata_StreamInfo streamInfoOf (const juce::File& file)
    {
        // Zero-initialised, so a failed read returns zero fields. EXPECT is used because gtest's
        // ASSERT works only in void functions.
        FLAC__StreamMetadata metadata {};
        EXPECT_TRUE (FLAC__metadata_get_streaminfo (file.getFullPathName().toRawUTF8(), &metadata));
        return metadata.data.stream_info;
    }
}

TEST (FlacFixtures, EncodingThroughAPipeLeavesTheSignatureUnsetAndTheSamplesWhole)
{
    const TemporaryFolder folder;
    const auto wav = scratchFile (folder, "piped.wav");
    const auto flac = scratchFile (folder, "piped.flac");
    const auto samples = loudNoise (2, 10000, 24);
    ASSERT_TRUE (writeWav (wav, { 48000.0, 2, 24 }, samples));
    ASSERT_TRUE (encodeThroughPipe (wav, flac));

    const auto info = streamInfoOf (flac);
    // An all-zero signature is how an unset one is stored.
    EXPECT_TRUE (std::all_of (std::begin (info.md5sum), std::end (info.md5sum), [] (FLAC__byte b) { return b == 0; }));
    EXPECT_EQ (info.total_samples, 10000u);
    EXPECT_EQ (info.sample_rate, 48000u);
    EXPECT_TRUE (decode (flac).samples == samples);
}

TEST (FlacFixtures, StreamInfoRewritesChangeOnlyTheirField)
{
    const TemporaryFolder folder;
    const auto file = scratchFile (folder, "sound.flac");
    ASSERT_TRUE (writeFlac (file, { 44100.0, 2, 16 }, loudNoise (2, 5000, 16)));
    const auto before = streamInfoOf (file);

    struct Case { const char* name; int sampleRate; juce::uint64 totalSamples; };

    // 44116 is 44100 with bit 4 set, in byte 19; 11332 is 44100 minus 32768, clearing bit 15 in
    // byte 18. 655350 sets the top bit of the 20-bit field. Bit 30 lands in the first of the four
    // low bytes of the total, and 2^35 + 7 needs the nibble shared with the bits per sample.
    for (const auto& c : { Case { "one rate bit flipped",  44116,  5000 },
                           Case { "another rate bit",      11332,  5000 },
                           Case { "total larger",          44100,  6000 },
                           Case { "total with bit 30 set", 44100,  5000 + (juce::uint64 (1) << 30) },
                           Case { "total beyond 32 bits",  655350, (juce::uint64 (1) << 35) + 7 } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock bytes;
        // The original bytes are reloaded for each case, so edits never pile up.
        file.loadFileAsData (bytes);
        setStreamInfoSampleRate (bytes, c.sampleRate);
        setStreamInfoTotalSamples (bytes, c.totalSamples);

        const auto changed = scratchFile (folder, "changed.flac");
        ASSERT_TRUE (changed.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto after = streamInfoOf (changed);

        EXPECT_EQ (after.sample_rate, (unsigned) c.sampleRate);
        EXPECT_EQ (after.total_samples, c.totalSamples);
        // These neighbours share bytes with the rewritten fields or sit beside them, so they show
        // the masks kept everything else.
        EXPECT_EQ (after.channels, before.channels);
        EXPECT_EQ (after.bits_per_sample, before.bits_per_sample);
        EXPECT_EQ (after.max_framesize, before.max_framesize);
        EXPECT_TRUE (std::equal (std::begin (after.md5sum), std::end (after.md5sum), std::begin (before.md5sum)));
    }
}
