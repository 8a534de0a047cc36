/*
 * Checks the hand-written AIFF and WAV writers byte for byte where no framework reader can check
 * them, and by decoding where one can. The first test compares each case's final frame with a
 * layout written out by hand. The second writes 8-, 16- and 24-bit files and a 32-bit float AIFF-C
 * file into one temporary folder, decodes them, and requires the exact samples back. SCOPED_TRACE
 * tags every table case, so a failure names its format and depth.
 */
#include "HandMadePcm.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace FlacFixtures;

// The conversion tests trust these files at depths no framework reader decodes, so their bytes are
// checked against the layouts written out by hand, and at the depths it decodes, against its readers.
TEST (HandMadePcm, ADepthThatIsNotWholeBytesStoresEachWordAtTheTopOfItsBytes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock (*write) (const HandMadePcm::Layout&, const ChannelSamples&);
        int bits;
        int word;                                // the first channel's sample; the second's is -1
        std::vector<juce::uint8> expectedData;   // the data's last bytes: the one frame
    };

    // Example, AIFF at 12 bits: 0x123 is shifted to the top of 16 bits, giving 0x1230, stored
    // big-endian as 0x12 0x30. The second channel's -1 becomes 0xfff0, stored as 0xff 0xf0. WAV
    // stores the same words little-endian, so 0x30 0x12 and 0xf0 0xff.
    const std::vector<Case> cases {
        { "AIFF, 12 bits", HandMadePcm::aiff, 12, 0x123,     { 0x12, 0x30, 0xff, 0xf0 } },
        { "AIFF, 20 bits", HandMadePcm::aiff, 20, 0x12345,   { 0x12, 0x34, 0x50, 0xff, 0xff, 0xf0 } },
        { "AIFF, 28 bits", HandMadePcm::aiff, 28, 0x123456,  { 0x01, 0x23, 0x45, 0x60, 0xff, 0xff, 0xff, 0xf0 } },
        { "WAV, 12 bits",  HandMadePcm::wav,  12, 0x123,     { 0x30, 0x12, 0xf0, 0xff } },
        { "WAV, 20 bits",  HandMadePcm::wav,  20, 0x12345,   { 0x50, 0x34, 0x12, 0xf0, 0xff, 0xff } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.write ({ 44100.0, 2, c.bits, false }, { { c.word }, { -1 } });

        // Stops the case before the pointer below could land ahead of the buffer's start.
        ASSERT_GE (bytes.getSize(), c.expectedData.size());
        // With one frame, the data chunk's tail is the whole frame, so only the last
        // expectedData.size() bytes are compared.
        const auto* data = static_cast<const juce::uint8*> (bytes.getData()) + bytes.getSize() - c.expectedData.size();
        EXPECT_EQ (std::vector<juce::uint8> (data, data + c.expectedData.size()), c.expectedData);
    }
}

TEST (HandMadePcm, FilesAtTheDepthsTheFrameworkDecodesGiveBackTheirSamples)
{
    struct Case { const char* name; juce::MemoryBlock (*write) (const HandMadePcm::Layout&, const ChannelSamples&); const char* extension; int bits; };

    const std::vector<Case> cases {
        { "AIFF, 8 bits",  HandMadePcm::aiff, ".aiff", 8 },
        { "AIFF, 16 bits", HandMadePcm::aiff, ".aiff", 16 },
        { "AIFF, 24 bits", HandMadePcm::aiff, ".aiff", 24 },
        { "WAV, 16 bits",  HandMadePcm::wav,  ".wav",  16 },
        { "WAV, 24 bits",  HandMadePcm::wav,  ".wav",  24 },
    };

    // Cases of the same extension overwrite one file; replaceWithData replaces it whole.
    const TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto samples = loudNoise (2, 1001, c.bits, 3);
        const auto bytes = c.write ({ 48000.0, 2, c.bits, false }, samples);
        const auto file = folder.getFile().getChildFile (juce::String ("made") + c.extension);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto decoded = decode (file);
        ASSERT_TRUE (decoded.readable);
        EXPECT_EQ (decoded.format.sampleRate, 48000.0);
        EXPECT_EQ (decoded.format.bitsPerSample, c.bits);
        EXPECT_FALSE (decoded.floatingPoint);
        EXPECT_TRUE (decoded.samples == samples);
    }

    // 32-bit floats in an AIFF-C file come back as the very floats.
    const std::vector<std::vector<float>> floats { { -1.0f, 0.5f, 1.0e-30f }, { 0.25f, -0.125f, 0.999f } };
    const auto bytes = HandMadePcm::aiff ({ 44100.0, 2, 32, true }, HandMadePcm::floatWords (floats));
    const auto file = folder.getFile().getChildFile ("float.aiff");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto decoded = decode (file);
    ASSERT_TRUE (decoded.readable);
    EXPECT_TRUE (decoded.floatingPoint);
    // Exact float comparison, so any rounding through the file fails the test.
    EXPECT_TRUE (decoded.floatSamples == floats);
}
