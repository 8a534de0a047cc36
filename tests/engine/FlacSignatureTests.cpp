/*
 * Tests FlacSignature::check, which compares samples with the signature a FLAC file stores and
 * answers matches, mismatch or absent. Each test writes a file through the fixtures and then
 * passes the samples through checkSamples. That helper widens them to the left-justified 32-bit
 * form the framework's reader gives, so the check sees that layout and not the raw values the
 * fixtures wrote.
 */
#include "FlacSignature.h"
#include "FlacFixtures.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace FlacFixtures;

namespace
{
    /** The samples as the framework's reader gives them: left-justified 32-bit integers. */
    FlacSignature::Verdict checkSamples (const juce::File& file, ChannelSamples samples, int bitsPerSample)
    {
        std::vector<const int*> channels;

        // samples arrives by value, so the widening changes only this copy and the caller keeps
        // the unshifted values the file was written from.
        for (auto& channel : samples)
        {
            // The shift is done on an unsigned value so that negative samples shift with defined
            // results: at 16 bits, -1 is 0xFFFFFFFF, and 16 places up it becomes 0xFFFF0000. At 32
            // bits the shift is 0 and samples pass unchanged.
            for (auto& sample : channel)
                sample = (int) ((juce::uint32) sample << (32 - bitsPerSample));

            // The pointers stay valid because samples outlives the call to check and is not
            // resized after this point.
            channels.push_back (channel.data());
        }

        // Only the first channel's length is taken as the frame count, and with no channels at all
        // it is 0.
        const auto numFrames = samples.empty() ? 0 : (juce::int64) samples.front().size();
        return FlacSignature::check (file, channels.data(), (int) channels.size(), numFrames, bitsPerSample);
    }
}

// The encoder's stored signature, recomputed from the samples, across every byte width.
TEST (FlacSignature, TheSamplesAFileWasMadeFromMatchItsSignature)
{
    struct Case { const char* name; AudioFormatSpec format; ChannelSamples samples; bool framework; };

    const std::vector<Case> cases {
        { "16-bit stereo",  { 44100.0, 2, 16 }, everySixteenBitValue (2),        true },
        { "24-bit mono",    { 48000.0, 1, 24 }, fullRange24BitRamp (1, 70001),   true },
        { "no samples",     { 44100.0, 2, 16 }, noSamples (2),                   true },
        { "8-bit stereo",   { 8000.0,  2, 8 },  loudNoise (2, 3001, 8),          false },
        { "12-bit mono",    { 44100.0, 1, 12 }, loudNoise (1, 3001, 12),         false },
        { "20-bit stereo",  { 44100.0, 2, 20 }, loudNoise (2, 3001, 20),         false },
        { "32-bit mono",    { 44100.0, 1, 32 }, loudNoise (1, 3001, 32),         false },
    };

    const TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("signed.flac");

    // One file name serves every case: each write replaces the last one, so each check reads only
    // the case just written.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.framework ? writeFlac (file, c.format, c.samples)
                                 : writeFlacOfAnyDepth (file, c.format, c.samples));

        EXPECT_EQ (checkSamples (file, c.samples, c.format.bitsPerSample), FlacSignature::Verdict::matches);
    }
}

TEST (FlacSignature, AnyDifferenceIsAMismatch)
{
    const TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("signed.flac");
    const auto samples = loudNoise (2, 5000, 16);
    ASSERT_TRUE (writeFlac (file, { 44100.0, 2, 16 }, samples));

    auto oneStepLow = samples;
    // The cases change one sample by a single step, swap the channels, drop the last frame, drop a
    // channel and name a file that is not there, and each of these must give mismatch.
    oneStepLow[1][4321] -= 1;
    EXPECT_EQ (checkSamples (file, oneStepLow, 16), FlacSignature::Verdict::mismatch);

    auto swapped = samples;
    std::swap (swapped[0], swapped[1]);
    EXPECT_EQ (checkSamples (file, swapped, 16), FlacSignature::Verdict::mismatch);

    auto shorter = samples;
    for (auto& channel : shorter)
        channel.pop_back();
    EXPECT_EQ (checkSamples (file, shorter, 16), FlacSignature::Verdict::mismatch);

    EXPECT_EQ (checkSamples (file, { samples[0] }, 16), FlacSignature::Verdict::mismatch);
    // A file that does not exist gives mismatch, not absent.
    EXPECT_EQ (checkSamples (folder.getFile().getChildFile ("missing.flac"), samples, 16), FlacSignature::Verdict::mismatch);
}

TEST (FlacSignature, AStreamWithoutSignatureCannotBeJudged)
{
    const TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("unsigned.flac");
    auto samples = loudNoise (1, 2000, 24);
    ASSERT_TRUE (writeFlac (file, { 44100.0, 1, 24 }, samples));
    ASSERT_TRUE (clearSignature (file));

    // The samples change after the signature is gone, so absent is the answer even though the
    // samples no longer match what was written.
    samples[0][0] ^= 1;
    EXPECT_EQ (checkSamples (file, samples, 24), FlacSignature::Verdict::absent);
}
