/*
 * Tests DownloadThread::flac2Wav. It reads the list flacs.txt in the installation folder and skips
 * the first convertedCount lines. It converts each remaining listed file into a WAV file beside
 * it, removes the source, raises convertedCount, and replaces statusText with a progress line per
 * file. The Flac2Wav fixture builds the folder, writes sources and the list, and runs the
 * conversion directly, on a thread within a time bound, or in an address-space-limited child.
 * Every refusal must leave source, count, log and any WAV-named file as expected, so a later run
 * over the mended source converts it.
 */
#include "DownloadThread.h"
#include "ListedFilePaths.h"
#include "StatusMessages.h"

#include "AddressSpaceLimit.h"
#include "FileSizeLimit.h"
#include "FlacFixtures.h"
#include "HandMadePcm.h"
#include "NameByteCases.h"
#include "TemporaryFolder.h"
#include "TestFiles.h"
#include "WithinBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace FlacFixtures;

namespace
{
    // A progress line shows the share of listed files done before the current one. For example,
    // "0.0" is the first file of a list with nothing converted yet.
    juce::String progressLine (const char* percentage)
    {
        return StatusMessages::conversionProgress (percentage);
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        // Whole file contents, used to check that a source or an earlier WAV file is byte for byte
        // the same after a run.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** What the conversion's child process may add to its address space: far less than a file's
        decoded size as a header may claim it, far more than decoding needs.
    */
    constexpr juce::int64 decodingHeadroom = juce::int64 (1) << 30;

    /** A file's bytes, or "a FIFO" for a FIFO, which must not be opened. */
    std::string contentOf (const juce::File& file)
    {
        struct stat info {};

        // lstat examines a symbolic link itself rather than its target. A FIFO is reported by kind
        // because opening it for reading would wait for a writer.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            return "a FIFO";

        // Any other file is compared by its loaded bytes.
        const auto bytes = bytesOf (file);
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    /** Samples of a depth that is not whole bytes as a WAV file of wavBits holds them: each moved
        to the top.
    */
    ChannelSamples movedToTheTop (const ChannelSamples& samples, int bits, int wavBits)
    {
        // The shift goes through an unsigned value so negative samples move up without signed
        // overflow. For example, 12 bits into 16 shifts by 4: 0x7FF becomes 0x7FF0 and -1 becomes
        // -16.
        auto moved = samples;

        for (auto& channel : moved)
            for (auto& sample : channel)
                sample = (int) ((juce::uint32) sample << (wavBits - bits));

        return moved;
    }

    /** Wakes a reader that waits for a writer on a FIFO: it then reads the end of the stream. */
    void releaseReaderOf (const juce::File& fifo)
    {
        // O_NONBLOCK keeps this open from waiting. With no reader waiting it simply fails, and the
        // check below then skips the close.
        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (fd >= 0)
            ::close (fd);
    }
}

//==============================================================================
/** An installation folder "qvl" inside a temporary folder, which also holds the files that lie
    outside the installation.
*/
class Flac2Wav : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // destFolder points the run at the installation folder. fileCount 80 is the default total
        // the percentage is taken from. statusText starts as the job's own text, so a case can
        // tell whether a run left, replaced or extended it.
        installFolder.createDirectory();
        state.destFolder = installFolder.getFullPathName();
        state.fileCount = 80;
        state.statusText = StatusMessages::convertingToWav;
    }

    void writeList (const std::string& bytes) const
    {
        // The list is written as raw bytes, so cases can hold NULs, lone carriage returns, missing
        // final line ends and bytes that are not UTF-8.
        ASSERT_TRUE (writeBytes (installFolder.getChildFile ("flacs.txt"), bytes));
    }

    juce::File installed (const juce::String& relativePath) const
    {
        return juce::File (installFolder.getFullPathName() + "/" + relativePath);
    }

    juce::File outside (const juce::String& relativePath) const
    {
        // Files here lie beside "qvl" in the temporary folder, so they are outside the
        // installation folder; sound sources and references are also kept here.
        return root.getFile().getChildFile (relativePath);
    }

    static juce::File flacAt (const juce::File& file, const AudioFormatSpec& format = { 44100.0, 2, 16 },
                              const ChannelSamples& samples = loudNoise (2, 1000, 16))
    {
        // Parent folders are created first so a case can name a source in a subfolder. The file is
        // returned so a case can write and hold it in one step.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeFlac (file, format, samples));
        return file;
    }

    /** Runs a conversion that must stop at its first listed file with this message. */
    void expectFailureAtFirstFile (const juce::String& message)
    {
        EXPECT_FALSE (state.flac2Wav());
        // The first file's progress line replaces whatever the log held, so the message follows
        // "0.0" directly. The count stays at 0 and the guard is lowered again.
        EXPECT_EQ (state.statusText, progressLine ("0.0") + message);
        EXPECT_EQ (state.convertedCount, 0);
        EXPECT_FALSE (state.writingStatus);
    }

    /** Runs the conversion on a thread of its own, waiting for it within a generous bound: a
        conversion that waits forever on a FIFO fails the test instead of hanging it.
    */
    bool convertWithinBound (const juce::File& fifoToRelease = {})
    {
        // std::async with launch::async runs the conversion on its own thread, so the wait below
        // can be bounded.
        auto conversion = std::async (std::launch::async, [this] { return state.flac2Wav(); });

        if (conversion.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the conversion did not end within 60 s";
            // If the run is stuck opening a FIFO source, opening the FIFO's write end lets that
            // open return. The get() below can then end instead of waiting forever.
            releaseReaderOf (fifoToRelease);
        }

        // get() still waits for the run to end even after a timeout; the release above is what
        // lets a FIFO-bound run finish.
        return conversion.get();
    }

    /** The next run over the list converts its one mended source into wav, with these samples;
        the count and the WAV file are then reset for the next case.
    */
    void expectTheMendedSourceConverts (const juce::File& source, const juce::File& wav, const ChannelSamples& samples)
    {
        // The log is cleared so it afterwards holds exactly the one progress line of this run.
        state.statusText = {};
        ASSERT_TRUE (convertWithinBound()) << state.statusText;
        // This expects convertedCount to be 0 and the list to hold only this source, hence the
        // line reads "0.0" and the count rises to exactly 1.
        EXPECT_EQ (state.statusText, progressLine ("0.0"));
        EXPECT_EQ (state.convertedCount, 1);
        EXPECT_FALSE (source.exists());
        EXPECT_TRUE (decode (wav).samples == samples);

        // Both are reset so the next case starts again at the list's first line with no WAV file
        // beside its source.
        state.convertedCount = 0;
        ASSERT_TRUE (wav.deleteFile());
    }

    /** A sound FLAC file's bytes: signed by the framework's writer, or unsigned by the reference
        encoder through a pipe.
    */
    juce::MemoryBlock soundSource (bool signedStream, const ChannelSamples& samples) const
    {
        const auto flac = outside ("sound.flac");

        // The signed stream comes from the framework's writer. The unsigned one is a WAV file sent
        // through the reference encoder by pipe, which leaves the header's MD5 signature unset.
        if (signedStream)
        {
            EXPECT_TRUE (writeFlac (flac, { 44100.0, 2, 16 }, samples));
        }
        else
        {
            EXPECT_TRUE (writeWav (outside ("sound.wav"), { 44100.0, 2, 16 }, samples));
            EXPECT_TRUE (encodeThroughPipe (outside ("sound.wav"), flac));
        }

        // Bytes are returned rather than the file, so each case can damage its own copy before
        // writing it at the source's place.
        return bytesOf (flac);
    }

    /** Runs a conversion of a list whose one line names a source that must be refused; answers
        what went otherwise than expected, or nothing.
    */
    juce::String failureOfRefusedConversion (const juce::File& source, const juce::String& expectedLog,
                                             const std::string& sourceBefore, const std::string& wavBefore = {})
    {
        const auto wav = ListedFilePaths::wavFileFor (source);
        juce::String failure;
        // Each mismatch is collected as a line of text rather than stopping the test. The same
        // checks can then run in a child process and report through stderr and the exit code.
        const auto expect = [&failure] (bool holds, const juce::String& what) { if (! holds) failure << what << "\n"; };

        // The source is passed so that, if the run hangs opening a FIFO source, that FIFO can be
        // released.
        const bool converted = convertWithinBound (source);
        expect (! converted, "the conversion answered true");
        expect (state.statusText == expectedLog, "the log reads: " + state.statusText);
        expect (state.convertedCount == 0, "the count rose to " + juce::String (state.convertedCount));
        // contentOf is used on both sides, so a FIFO source is compared by kind and never opened
        // for reading.
        expect (contentOf (source) == sourceBefore, "the source changed");
        // With no earlier content given, no file may stand at the WAV file's name; otherwise the
        // earlier file there must be unchanged.
        expect (wavBefore.empty() ? ! wav.exists() : contentOf (wav) == wavBefore,
                wavBefore.empty() ? "a WAV file stands beside the source" : "the earlier file at the WAV file's name changed");
        expect (! state.writingStatus, "the write guard stays raised");
        return failure;
    }

    /** The same in a child process whose address space is limited (where the sanitizers allow
        it); the child's exit code tells.
    */
    [[noreturn]] void exitWithFailureUnderMemoryLimit (const juce::File& source, const juce::String& expectedLog,
                                                       const std::string& sourceBefore,
                                                       juce::int64 headroom = decodingHeadroom)
    {
        // This runs in the child of an EXPECT_EXIT, so the limit applies only to that child and
        // the parent test process keeps its full address space.
        const AddressSpaceLimit limit (headroom);
        EXPECT_TRUE (limit.isActive()) << "the address space could not be limited";
        const auto failure = failureOfRefusedConversion (source, expectedLog, sourceBefore);
        std::cerr << failure;
        // _Exit ends the child at once without running destructors or exit handlers. The code is 0
        // only when no mismatch was collected and no gtest expectation failed in the child.
        std::_Exit (failure.isEmpty() && ! HasFailure() ? 0 : 1);
    }

    // Members are initialised in declaration order, and installFolder is built from root, so root
    // must stay declared first.
    const TemporaryFolder root;
    const juce::File installFolder { root.getFile().getChildFile ("qvl") };
    DownloadThread state;
};

//==============================================================================
TEST_F (Flac2Wav, EveryConvertedFileHoldsExactlyTheSamplesOfItsSource)
{
    // A case gives the source's name, format and samples, and the depth its WAV file must have.
    struct Case
    {
        const char* name;
        AudioFormatSpec format;
        int wavBits;                     // 12 and 20 bits go into 16 and 24
        ChannelSamples samples;
        bool encodedByLibFlac = false;   // for depths and channel counts the framework's writer refuses
    };

    // Full scale on purpose: positive samples near the top are where a float round trip loses a step.
    const std::vector<Case> cases {
        { "mono8.flac",      { 44100.0, 1, 8 },  8,  loudNoise (1, 10001, 8), true },   // odd: the data chunk is padded
        { "stereo8.flac",    { 8000.0, 2, 8 },   8,  loudNoise (2, 10000, 8), true },
        { "six16.flac",      { 48000.0, 6, 16 }, 16, loudNoise (6, 20000, 16), true },
        { "eight24.flac",    { 96000.0, 8, 24 }, 24, loudNoise (8, 20000, 24), true },
        { "three16.flac",    { 44100.0, 3, 16 }, 16, loudNoise (3, 9000, 16), true },
        { "four16.flac",     { 44100.0, 4, 16 }, 16, loudNoise (4, 9000, 16), true },
        { "five24.flac",     { 48000.0, 5, 24 }, 24, loudNoise (5, 9000, 24), true },
        { "seven16.flac",    { 48000.0, 7, 16 }, 16, loudNoise (7, 9000, 16), true },
        { "mono12.flac",     { 44100.0, 1, 12 }, 16, loudNoise (1, 10001, 12), true },
        { "stereo12.flac",   { 32000.0, 2, 12 }, 16, loudNoise (2, 10000, 12), true },
        { "mono20.flac",     { 96000.0, 1, 20 }, 24, loudNoise (1, 10001, 20), true },
        { "stereo20.flac",   { 44100.0, 2, 20 }, 24, loudNoise (2, 10000, 20), true },
        { "six20.flac",      { 48000.0, 6, 20 }, 24, loudNoise (6, 9000, 20), true },
        { "mono16.flac",     { 44100.0, 1, 16 }, 16, everySixteenBitValue (1) },
        { "stereo16.flac",   { 48000.0, 2, 16 }, 16, everySixteenBitValue (2) },
        { "mono24.flac",     { 96000.0, 1, 24 }, 24, fullRange24BitRamp (1, 1 << 20) },
        { "stereo24.flac",   { 44100.0, 2, 24 }, 24, fullRange24BitRamp (2, 1 << 20) },
        { "noise24.flac",    { 22050.0, 2, 24 }, 24, loudNoise (2, 150001, 24) },
        { "oddLength24.flac", { 44100.0, 1, 24 }, 24, fullRange24BitRamp (1, 100001) },
        { "empty.flac",      { 44100.0, 2, 16 }, 16, noSamples (2) },
        { "emptyMono24.flac", { 44100.0, 1, 24 }, 24, noSamples (1) },
    };

    std::string list;
    // The reference folder holds the reference decoder's WAV output for each source, made before
    // the run because the run removes the sources.
    ASSERT_TRUE (outside ("reference").createDirectory());

    for (const auto& c : cases)
    {
        const auto file = installed (juce::String ("sub/") + c.name);

        if (c.encodedByLibFlac)
            ASSERT_TRUE (file.getParentDirectory().createDirectory() && writeFlacOfAnyDepth (file, c.format, c.samples));
        else
            flacAt (file, c.format, c.samples);

        list += std::string ("sub/") + c.name + "\n";
        // The reference WAV file takes the source's name with the wav extension, under the
        // reference folder outside the installation.
        ASSERT_TRUE (decodeWithReference (file, outside (juce::String ("reference/") + c.name).withFileExtension ("wav")));
    }

    writeList (list);
    // The percentage is taken from fileCount, so it is set to the list's length here.
    state.fileCount = (int) cases.size();

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;

    EXPECT_EQ (state.convertedCount, (int) cases.size());
    EXPECT_EQ (state.statusText, progressLine ("95.2")); // the last file's line: 20 of 21 done before it
    EXPECT_FALSE (state.writingStatus);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = installed (juce::String ("sub/") + c.name);
        EXPECT_FALSE (source.exists());

        // Sources of 12 or 20 bits come back shifted to the top of 16 or 24 bits, so the expected
        // samples are shifted the same way.
        const auto expectedSamples = movedToTheTop (c.samples, c.format.bitsPerSample, c.wavBits);

        const auto decoded = decode (source.withFileExtension ("wav"));
        ASSERT_TRUE (decoded.readable);
        EXPECT_EQ (decoded.formatName, "WAV file");
        EXPECT_EQ (decoded.format.sampleRate, c.format.sampleRate);
        EXPECT_EQ (decoded.format.numChannels, c.format.numChannels);
        EXPECT_EQ (decoded.format.bitsPerSample, c.wavBits);
        EXPECT_FALSE (decoded.floatingPoint);
        EXPECT_TRUE (decoded.samples == expectedSamples);

        // For a stream without samples the reference writes a RIFF size of 0, which no reader takes.
        if (! c.samples.front().empty())
        {
            const auto reference = decode (outside (juce::String ("reference/") + c.name).withFileExtension ("wav"));
            // Beyond matching the source, the WAV file must agree with the reference decoder's
            // output in depth, samples and channel layout.
            EXPECT_EQ (decoded.format.bitsPerSample, reference.format.bitsPerSample);
            EXPECT_TRUE (decoded.samples == reference.samples);
            EXPECT_EQ (decoded.layout, reference.layout);

            // One or two channels need no mask: the reference writes the one that mono or stereo
            // implies only when its header is the extended one anyway.
            if (c.format.numChannels > 2)
            {
                EXPECT_EQ (decoded.channelMask, reference.channelMask);
            }
        }
    }
}

TEST_F (Flac2Wav, ASourceWithoutSignatureIsConvertedAsItStands)
{
    const auto samples = loudNoise (2, 5000, 24);
    const auto source = flacAt (installed ("unsigned.flac"), { 44100.0, 2, 24 }, samples);
    // With the header's MD5 signature cleared, the run has nothing to check the decoded audio
    // against, and must still convert.
    ASSERT_TRUE (clearSignature (source));
    // The list's only line has no line end; the end of the file closes it.
    writeList ("unsigned.flac");

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (decode (installed ("unsigned.wav")).samples == samples);
}

TEST_F (Flac2Wav, AnUpperCaseExtensionIsReadAndTheWavFileEndsInLowerCase)
{
    const auto samples = loudNoise (1, 3000, 16);
    flacAt (installed ("Loud.FLAC"), { 44100.0, 1, 16 }, samples);
    // The source's name keeps its upper-case base, and only the extension of the WAV file becomes
    // "wav".
    writeList ("Loud.FLAC\n");

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_FALSE (installed ("Loud.FLAC").exists());
    EXPECT_TRUE (decode (installed ("Loud.wav")).samples == samples);
}

//==============================================================================
TEST_F (Flac2Wav, ResumesAfterConvertedCountLines)
{
    // The skipped lines name files that do not exist: touching them would fail the run.
    for (auto* name : { "3.flac", "4.flac" })
        flacAt (installed (name));

    writeList ("0.flac\n1.flac\n2.flac\n3.flac\n4.flac\n");
    // With convertedCount 3 the first three lines are passed over unread as files. The run starts
    // at 3.flac and ends with the count at 5.
    state.convertedCount = 3;
    state.fileCount = 5;

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_EQ (state.convertedCount, 5);
    // The last file's line shows 4 of 5 done before it, 80.0%.
    EXPECT_EQ (state.statusText, progressLine ("80.0"));
    EXPECT_TRUE (installed ("3.wav").existsAsFile());
    EXPECT_TRUE (installed ("4.wav").existsAsFile());
}

TEST_F (Flac2Wav, TheFirstProgressLineShowsTheResumePosition)
{
    writeList ("0.flac\n1.flac\n2.flac\n3.flac\n4.flac\n");
    state.convertedCount = 3;
    state.fileCount = 5;

    // 3.flac is not created here, so the run stops at it. Its line shows 3 of 5, 60.0%, and the
    // count stays at 3.
    EXPECT_FALSE (state.flac2Wav());
    EXPECT_EQ (state.statusText, progressLine ("60.0") + StatusMessages::couldNotOpen (installed ("3.flac").getFullPathName()));
    EXPECT_EQ (state.convertedCount, 3);
}

TEST_F (Flac2Wav, ARunAfterAFailureBeginsWithTheFailedFile)
{
    const auto samplesB = loudNoise (2, 2000, 16, 5);
    flacAt (installed ("a.flac"));
    const auto b = flacAt (installed ("b.flac"), { 44100.0, 2, 16 }, samplesB);
    auto truncated = bytesOf (b);
    // Cut to half its length, b.flac cannot be decoded to its end.
    truncated.setSize (truncated.getSize() / 2);
    ASSERT_TRUE (b.replaceWithData (truncated.getData(), truncated.getSize()));
    writeList ("a.flac\nb.flac\n");
    state.fileCount = 2;

    EXPECT_FALSE (state.flac2Wav());
    // a.flac converts and is counted before the run reaches b.flac. The failure keeps b.flac and
    // ends the run without raising the count further.
    EXPECT_EQ (state.convertedCount, 1);
    EXPECT_FALSE (installed ("a.flac").exists());
    EXPECT_TRUE (b.existsAsFile());

    // The same run again stops at the same file; once the file is whole again, it goes through.
    EXPECT_FALSE (state.flac2Wav());
    // The count of 1 makes this run pass over a.flac and start at b.flac. Its line shows 1 of 2,
    // 50.0%.
    EXPECT_EQ (state.statusText, progressLine ("50.0") + StatusMessages::couldNotDecode (b.getFullPathName()));
    EXPECT_EQ (state.convertedCount, 1);

    // Writing b.flac whole again with the same samples lets the third run convert it.
    flacAt (b, { 44100.0, 2, 16 }, samplesB);
    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_EQ (state.convertedCount, 2);
    EXPECT_TRUE (decode (installed ("b.wav")).samples == samplesB);
}

TEST_F (Flac2Wav, NothingLeftToConvertAnswersTrueAndLeavesTheLogAsItWas)
{
    struct Case { const char* name; std::string list; int convertedCount; };

    // The count can be at the list's end or beyond it, and the list itself may be empty.
    const std::vector<Case> cases {
        { "empty list",            "",                 0 },
        { "every line passed",     "a.flac\nb.flac\n", 2 },
        { "count beyond the list", "a.flac\nb.flac",   7 },
    };

    flacAt (installed ("a.flac"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeList (c.list);
        state.convertedCount = c.convertedCount;

        // Nothing to convert answers true without writing a progress line, so the job's preset
        // text stays. a.flac stays too, because its line is passed over.
        EXPECT_TRUE (state.flac2Wav());
        EXPECT_EQ (state.statusText, StatusMessages::convertingToWav);
        EXPECT_EQ (state.convertedCount, c.convertedCount);
        EXPECT_TRUE (installed ("a.flac").existsAsFile());
        EXPECT_FALSE (installed ("a.wav").exists());
    }
}

TEST_F (Flac2Wav, AFailureLeavesTheFilesProgressLineFollowedByItsMessage)
{
    std::string list;

    // Six lines name files that do not exist. The count of 5 passes over the first five, so the
    // run stops at missing5.flac.
    for (int i = 0; i < 6; ++i)
        list += "missing" + std::to_string (i) + ".flac\n";

    writeList (list);
    state.convertedCount = 5;
    state.fileCount = 80;

    EXPECT_FALSE (state.flac2Wav());
    // 5 of 80 is 6.25%, shown here as 6.2. The progress line ends in a line end, followed by the
    // file's message and an "Aborting" line.
    EXPECT_EQ (state.statusText, "Converting flac to wav: 6.2%\nCould not open "
                                     + installed ("missing5.flac").getFullPathName() + "\nAborting\n");
    EXPECT_EQ (state.convertedCount, 5);
    EXPECT_FALSE (state.writingStatus);
}

TEST_F (Flac2Wav, AnUnknownLibrarySizeShowsZeroPercentNotNan)
{
    flacAt (installed ("a.flac"));
    flacAt (installed ("b.flac"));
    writeList ("a.flac\nb.flac\n");
    // With an unknown total of 0 files, the percentage must read 0.0 rather than the NaN that
    // dividing by zero would give.
    state.fileCount = 0;

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_EQ (state.statusText, progressLine ("0.0"));
}

//==============================================================================
TEST_F (Flac2Wav, EveryLineEndFormSeparatesTwoFiles)
{
    struct Case { const char* name; std::string list; };

    const std::vector<Case> cases {
        { "line feed",                      "a.flac\nb.flac" },
        { "line feed, ended",               "a.flac\nb.flac\n" },
        { "carriage return and line feed",  "a.flac\r\nb.flac\r\n" },
        { "carriage return",                "a.flac\rb.flac\r" },
        { "NUL",                            std::string ("a.flac\0b.flac", 13) },
        { "NUL, ended",                     std::string ("a.flac\0b.flac\0", 14) },
        { "mixed",                          "a.flac\r\nb.flac\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto samplesA = loudNoise (1, 700, 16, 1), samplesB = loudNoise (1, 900, 16, 2);
        // Both sources are written again in each case because the previous case's run removed
        // them.
        flacAt (installed ("a.flac"), { 44100.0, 1, 16 }, samplesA);
        flacAt (installed ("b.flac"), { 44100.0, 1, 16 }, samplesB);
        writeList (c.list);
        // The count is reset so each case starts again at the list's first line.
        state.convertedCount = 0;

        ASSERT_TRUE (state.flac2Wav()) << state.statusText;
        EXPECT_EQ (state.convertedCount, 2);
        EXPECT_FALSE (installed ("a.flac").exists());
        EXPECT_FALSE (installed ("b.flac").exists());
        EXPECT_TRUE (decode (installed ("a.wav")).samples == samplesA);
        EXPECT_TRUE (decode (installed ("b.wav")).samples == samplesB);
    }
}

TEST_F (Flac2Wav, AnEmptyLineNamesTheInstallationFolderAndFails)
{
    struct Case { const char* name; std::string list; };

    const std::vector<Case> cases {
        { "two line feeds",          "a.flac\n\nb.flac\n" },
        { "NUL after a line end",    std::string ("a.flac\n\0b.flac", 14) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        flacAt (installed ("a.flac"));
        flacAt (installed ("b.flac"));
        writeList (c.list);
        state.convertedCount = 0;
        state.fileCount = 3;

        // a.flac converts first. The empty line then names the installation folder itself, which
        // cannot be opened as a source, so b.flac is never reached.
        EXPECT_FALSE (state.flac2Wav());
        EXPECT_EQ (state.convertedCount, 1);
        // The progress line shows 1 of 3 done, 33.3%, and the message names the folder's own path.
        EXPECT_EQ (state.statusText, progressLine ("33.3") + StatusMessages::couldNotOpen (installFolder.getFullPathName()));
        EXPECT_FALSE (installed ("a.flac").exists());
        EXPECT_TRUE (installed ("b.flac").existsAsFile());
        EXPECT_FALSE (installed ("b.wav").exists());
    }
}

TEST_F (Flac2Wav, ATrailingBlankBelongsToThePath)
{
    flacAt (installed ("a.flac"));
    writeList ("a.flac \n");

    // The blank is not trimmed: the path with it names no file, so the run stops there and a.flac
    // stays.
    expectFailureAtFirstFile (StatusMessages::couldNotOpen (installFolder.getFullPathName() + "/a.flac "));
    EXPECT_TRUE (installed ("a.flac").existsAsFile());
}

//==============================================================================
TEST_F (Flac2Wav, AMissingOrUnopenableListFailsAfterTheJobsText)
{
    struct Case { const char* name; std::function<void()> makeList; };

    const std::vector<Case> cases {
        { "missing",   [] {} },
        { "a folder",  [this] { installFolder.getChildFile ("flacs.txt").createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.makeList();
        state.statusText = StatusMessages::convertingToWav;

        EXPECT_FALSE (state.flac2Wav());
        // No file line was reached, so no progress line replaced the job's text; the list's
        // message is appended to it.
        EXPECT_EQ (state.statusText, juce::String (StatusMessages::convertingToWav) + StatusMessages::couldNotOpenList);
        EXPECT_EQ (state.convertedCount, 0);
        EXPECT_FALSE (state.writingStatus);
    }
}

TEST_F (Flac2Wav, AMissingSourceWithoutItsWavFileFails)
{
    writeList ("gone.flac\n");
    expectFailureAtFirstFile (StatusMessages::couldNotOpen (installed ("gone.flac").getFullPathName()));
    EXPECT_FALSE (installed ("gone.wav").exists());
}

TEST_F (Flac2Wav, AFolderInPlaceOfASourceFails)
{
    installed ("folder.flac").createDirectory();
    // A file already at the WAV file's name must survive a failure to open the source.
    installed ("folder.wav").replaceWithText ("not touched");
    writeList ("folder.flac\n");

    expectFailureAtFirstFile (StatusMessages::couldNotOpen (installed ("folder.flac").getFullPathName()));
    EXPECT_EQ (installed ("folder.wav").loadFileAsString(), "not touched");
}

TEST_F (Flac2Wav, ASourceGoneWhoseWavFileStandsCountsAsConverted)
{
    // An earlier run converted and deleted it, but quit before its count reached the settings.
    juce::MemoryBlock earlierWav;
    {
        const auto wav = installed ("done.wav");
        ASSERT_TRUE (writeWav (wav, { 44100.0, 2, 16 }, loudNoise (2, 100, 16)));
        earlierWav = bytesOf (wav);
    }

    const auto samples = loudNoise (2, 500, 16, 9);
    flacAt (installed ("next.flac"), { 44100.0, 2, 16 }, samples);
    writeList ("done.flac\nnext.flac\n");
    state.fileCount = 2;

    // done.flac is gone but done.wav stands, so that line is counted without reading or writing
    // anything. next.flac then converts with its line showing 1 of 2, 50.0%.
    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_EQ (state.convertedCount, 2);
    EXPECT_EQ (state.statusText, progressLine ("50.0"));
    EXPECT_EQ (bytesOf (installed ("done.wav")), earlierWav);
    EXPECT_TRUE (decode (installed ("next.wav")).samples == samples);
}

TEST_F (Flac2Wav, AListedWavFileIsCountedAndLeftAsItIs)
{
    const auto wav = installed ("already.wav");
    ASSERT_TRUE (writeWav (wav, { 44100.0, 2, 16 }, loudNoise (2, 300, 16)));
    const auto before = bytesOf (wav);
    // A listed file that is already a WAV file is counted and left byte for byte as it is.
    writeList ("already.wav\n");

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_EQ (state.convertedCount, 1);
    EXPECT_EQ (bytesOf (wav), before);
}

TEST_F (Flac2Wav, AFileNoFormatReadsFailsAndKeepsItsSource)
{
    struct Case { const char* name; const char* content; };

    // One case has a FLAC extension and one an extension no audio format claims; neither file
    // holds audio.
    const std::vector<Case> cases {
        { "garbage.flac", "this is not audio at all, only text that claims a FLAC name" },
        { "notes.txt",    "a text file that no audio format claims" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = installed (c.name);
        source.replaceWithText (c.content);
        writeList (c.name);
        state.statusText = {};

        // No format reads either file, so each fails with "could not read" and keeps its text and
        // has no WAV file beside it.
        expectFailureAtFirstFile (StatusMessages::couldNotRead (source.getFullPathName()));
        EXPECT_EQ (source.loadFileAsString(), c.content);
        EXPECT_FALSE (source.withFileExtension ("wav").exists());
    }
}

TEST_F (Flac2Wav, ADamagedSourceIsKeptAsItWasAndConvertsOnceRepaired)
{
    // Unsigned sources come as users get them: encoded through a pipe, which leaves the MD5
    // signature unset, so that only the decoder's own checks can tell. The framework's reader
    // answered success for the unsigned ones and filled what it could not decode with silence.
    enum class Source { signedStream, unsignedStream };

    struct Case
    {
        const char* name;
        Source source;
        std::function<void (const juce::File& source, const juce::MemoryBlock& sound)> makeSource;
        std::function<juce::String (const juce::File& source)> message;
        bool underMemoryLimit = false;
    };

    // The sound's length in frames, which the header's total is set around in the total cases
    // below.
    constexpr int numFrames = 40000;
    const auto damagedBy = [] (std::function<void (juce::MemoryBlock&)> damage)
    {
        return [damage] (const juce::File& file, const juce::MemoryBlock& sound)
        {
            auto bytes = sound;
            damage (bytes);
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        };
    };
    // Keeping 60% of the bytes cuts the stream inside its audio frames.
    const auto cutShort = damagedBy ([] (juce::MemoryBlock& bytes) { bytes.setSize (bytes.getSize() * 6 / 10); });
    // The middle byte lies inside the audio frames, so one flipped bit there damages frame data
    // rather than the header.
    const auto bitFlipped = damagedBy ([] (juce::MemoryBlock& bytes) { bytes[bytes.getSize() / 2] ^= 0x10; });
    const auto rate = [damagedBy] (int sampleRate)
    {
        // The header's sample rate is rewritten while the frames keep their own rate, so the two
        // disagree.
        return damagedBy ([sampleRate] (juce::MemoryBlock& bytes) { setStreamInfoSampleRate (bytes, sampleRate); });
    };
    const auto total = [damagedBy] (juce::uint64 totalSamples)
    {
        // The header's total is rewritten while the frames stay as they are, so the total and the
        // frames disagree.
        return damagedBy ([totalSamples] (juce::MemoryBlock& bytes) { setStreamInfoTotalSamples (bytes, totalSamples); });
    };
    // libFLAC reports neither a missing nor a repeated frame through its error callback, and fills
    // a missing one with silence of its own; with the total unset, the count cannot tell either.
    const auto frameSequenceBroken = [this] (bool removed, bool totalKnown)
    {
        return [this, removed, totalKnown] (const juce::File& file, const juce::MemoryBlock& sound)
        {
            // The boundaries are read from the sound file that soundSource wrote just before, so
            // they match the bytes in sound.
            const auto boundaries = frameBoundaries (outside ("sound.flac"));
            ASSERT_GT (boundaries.size(), 6u) << "the sound must have several frames";
            auto bytes = sound;

            if (removed)
                removeFrame (bytes, boundaries, 3);
            else
                repeatFrame (bytes, boundaries, 3);

            if (! totalKnown)
                setStreamInfoTotalSamples (bytes, 0);

            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        };
    };
    // Frames numbered by frame belong to a stream of one block size; a header that gives different
    // smallest and largest sizes is off the format, and libFLAC then misreads the numbering.
    const auto blockSizesDiffer = damagedBy ([] (juce::MemoryBlock& bytes)
    {
        // Bytes 8 to 11 hold the smallest and largest block sizes as big-endian 16-bit values.
        // Equal values mean one block size, which this damage requires.
        ASSERT_EQ (bytes[8] << 8 | bytes[9], bytes[10] << 8 | bytes[11]) << "the sound must have one block size";
        bytes[8] = 0;
        bytes[9] = 16;   // the header's smallest block size, after "fLaC" and the block's header
    });
    // After "fLaC" and the block's 4-byte header, the MD5 signature starts 18 bytes into the
    // stream-info block. Flipping a bit in its sixth byte gives a signature of other audio.
    const auto signatureOfOtherAudio = damagedBy ([] (juce::MemoryBlock& bytes) { bytes[4 + 4 + 18 + 5] ^= 0x01; });
    const auto fifo = [] (const juce::File& file, const juce::MemoryBlock&)
    {
        // A FIFO stands at the source's name; the run must refuse to open it rather than wait for
        // a writer.
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    };
    const auto couldNotDecode = [] (const juce::File& file) { return StatusMessages::couldNotDecode (file.getFullPathName()); };
    const auto couldNotOpen = [] (const juce::File& file) { return StatusMessages::couldNotOpen (file.getFullPathName()); };

    // Each case pairs a kind of source with its damage and the message the run must end with.
    const Case cases[] {
        { "unsigned, cut short",                      Source::unsignedStream, cutShort,                 couldNotDecode },
        { "unsigned, one bit flipped in a frame",     Source::unsignedStream, bitFlipped,               couldNotDecode },
        { "signed, cut short",                        Source::signedStream,   cutShort,                 couldNotDecode },
        { "signed, one bit flipped in a frame",       Source::signedStream,   bitFlipped,               couldNotDecode },
        { "signed, a signature of other audio",       Source::signedStream,   signatureOfOtherAudio,    couldNotDecode },
        { "header's rate 44,116 Hz",                  Source::unsignedStream, rate (44116),             couldNotDecode },
        { "header's rate 11,332 Hz",                  Source::signedStream,   rate (11332),             couldNotDecode },
        { "header's total larger than the frames",    Source::unsignedStream, total (numFrames + 1000), couldNotDecode },
        { "header's total smaller than the frames",   Source::unsignedStream, total (numFrames - 1000), couldNotDecode },
        { "header's total far beyond the file",       Source::unsignedStream, total (numFrames + (juce::uint64 (1) << 30)),
          couldNotDecode, true },
        { "a FIFO",                                   Source::signedStream,   fifo,                     couldNotOpen },
        { "unsigned, a frame missing, total known",   Source::unsignedStream, frameSequenceBroken (true, true),   couldNotDecode },
        { "unsigned, a frame missing, total unknown", Source::unsignedStream, frameSequenceBroken (true, false),  couldNotDecode },
        { "unsigned, a frame repeated, total known",  Source::unsignedStream, frameSequenceBroken (false, true),  couldNotDecode },
        { "unsigned, a frame repeated, total unknown", Source::unsignedStream, frameSequenceBroken (false, false), couldNotDecode },
        { "signed, a frame missing, total known",     Source::signedStream,   frameSequenceBroken (true, true),   couldNotDecode },
        { "signed, a frame missing, total unknown",   Source::signedStream,   frameSequenceBroken (true, false),  couldNotDecode },
        { "signed, a frame repeated, total known",    Source::signedStream,   frameSequenceBroken (false, true),  couldNotDecode },
        { "signed, a frame repeated, total unknown",  Source::signedStream,   frameSequenceBroken (false, false), couldNotDecode },
        { "frames numbered by frame, header's block sizes differing", Source::signedStream, blockSizesDiffer, couldNotDecode },
    };

    const auto samples = loudNoise (2, numFrames, 16, 3);
    const auto source = installed ("damaged.flac");
    const auto wav = installed ("damaged.wav");
    writeList ("damaged.flac\n");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a freshly written sound source, since the previous case's run
        // removed the mended one.
        const auto sound = soundSource (c.source == Source::signedStream, samples);
        c.makeSource (source, sound);
        // Taken after the damage, this is what the refused run must leave unchanged.
        const auto before = contentOf (source);
        state.statusText = {};

        const auto expectedLog = progressLine ("0.0") + c.message (source);

        // The limited child runs only where the address-space limit can take effect; elsewhere the
        // same checks run in this process.
        if (c.underMemoryLimit && AddressSpaceLimit::isMeaningful)
        {
            // The "threadsafe" death-test style runs the child as a new run of the test binary
            // rather than a plain fork. This suits a process that has already started other
            // threads, such as the conversion's own.
            GTEST_FLAG_SET (death_test_style, "threadsafe");
            EXPECT_EXIT (exitWithFailureUnderMemoryLimit (source, expectedLog, before), ::testing::ExitedWithCode (0), "");
        }
        else
        {
            EXPECT_EQ (failureOfRefusedConversion (source, expectedLog, before), "");
        }

        // Mended, the same line converts on the next run.
        ASSERT_TRUE (source.deleteFile());
        ASSERT_TRUE (source.replaceWithData (sound.getData(), sound.getSize()));
        ASSERT_NO_FATAL_FAILURE (expectTheMendedSourceConverts (source, wav, samples));
    }
}

TEST_F (Flac2Wav, AListLineLongerThanAnyPathFailsLikeAMissingFile)
{
    // What reading the line may add to the address space, with room for the conversion's thread;
    // the longest line is twice that.
    constexpr juce::int64 lineHeadroom = 128 * 1024 * 1024;

    struct Case { const char* name; std::function<void (const juce::File& list)> writeLine; bool underMemoryLimit; };

    const auto joinedPaths = [] (const juce::File& list)
    {
        std::string line = "sound.flac";

        // 7,000 paths joined by ";" form one line, ended by a lone carriage return, longer than
        // any path.
        for (int i = 1; i < 7000; ++i)
            line += ";samples/piano/velocity " + std::to_string (i) + ".flac";

        ASSERT_TRUE (writeBytes (list, line + "\r"));
    };
    const auto hugeLine = [] (const juce::File& list)
    {
        ASSERT_TRUE (writeBytes (list, "sound.flac"));
        // Semicolons are appended in 64 KiB pieces until the line is twice what the run may add to
        // its address space.
        ASSERT_TRUE (appendRepeated (list, std::string (65536, ';'), 2 * lineHeadroom));
        ASSERT_TRUE (list.appendText ("\n"));
    };

    const std::vector<Case> cases {
        { "7,000 paths joined by \";\", lone carriage return", joinedPaths, false },
        { "a line twice the memory allowed",                     hugeLine,    true },
    };

    const auto samples = loudNoise (2, 4000, 16, 13);
    const auto source = flacAt (installed ("sound.flac"), { 44100.0, 2, 16 }, samples);
    const auto sourceBytes = contentOf (source);
    const auto list = installFolder.getChildFile ("flacs.txt");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.writeLine (list);
        state.statusText = {};

        // The message shows the line's start only (the lines are ASCII: a byte is a character).
        juce::MemoryBlock start;
        // Only the line's first longLineCharactersShown bytes are read; they are what the message
        // shows.
        list.createInputStream()->readIntoMemoryBlock (start, StatusMessages::longLineCharactersShown);
        const auto shown = start.toString();
        const auto expectedLog = progressLine ("0.0") + StatusMessages::couldNotOpenLongLine (installFolder.getFullPathName(), shown);
        // However long the line, the whole log stays under 600 characters.
        EXPECT_LT (expectedLog.length(), 600);

        if (c.underMemoryLimit && AddressSpaceLimit::isMeaningful)
        {
            GTEST_FLAG_SET (death_test_style, "threadsafe");
            EXPECT_EXIT (exitWithFailureUnderMemoryLimit (source, expectedLog, sourceBytes, lineHeadroom),
                         ::testing::ExitedWithCode (0), "");
        }
        else
        {
            EXPECT_EQ (failureOfRefusedConversion (source, expectedLog, sourceBytes), "");
        }

        // With the line mended, the same list converts.
        writeList ("sound.flac\n");
        ASSERT_NO_FATAL_FAILURE (expectTheMendedSourceConverts (source, installed ("sound.wav"), samples));
        // The mended run removed the source, so it is written again for the next case.
        flacAt (source, { 44100.0, 2, 16 }, samples);
    }
}

TEST_F (Flac2Wav, EachSourceIsCarriedExactlyAtItsDepthOrRefusedByIt)
{
    // The framework's WAV and AIFF readers answer success for depths that they do not decode and
    // leave the buffer as it was; its WAV writer stores 32 bits only as floats.
    using Writer = std::function<bool (const juce::File&, int bits, const ChannelSamples& words)>;

    /** How a source is made, and how a sound one of its kind is, for the run after a refusal. */
    struct Kind { Writer write, writeSound; };

    struct Case
    {
        const char* name;          // its extension picks the reader; .bwf is read as WAV
        const Kind& kind;
        int bits;
        ChannelSamples words;      // the samples, or a float file's bit patterns
        int wavBits;               // 0: refused
        bool wavFloat;
        std::function<juce::String (const juce::File&)> refusal;
        bool earlierWav = false;   // a file of the WAV file's name already stands, and must stay
    };

    // This wraps a HandMadePcm writer as a Writer that writes 44.1 kHz stereo at the given depth,
    // as integers or floats.
    const auto handMade = [] (auto writeBytesOf, bool floatingPoint) -> Writer
    {
        return [writeBytesOf, floatingPoint] (const juce::File& file, int bits, const ChannelSamples& words)
        {
            const auto bytes = writeBytesOf (HandMadePcm::Layout { 44100.0, 2, bits, floatingPoint }, words);
            return file.replaceWithData (bytes.getData(), bytes.getSize());
        };
    };
    const Writer flacWriter = [] (const juce::File& file, int bits, const ChannelSamples& words)
    {
        return writeFlacOfAnyDepth (file, { 44100.0, 2, bits }, words);
    };
    const auto aiffWriter = handMade (HandMadePcm::aiff, false);
    const auto bwfWriter = handMade (HandMadePcm::wav, false);

    // The float kinds use the integer writer for their sound source, so a refused float file is
    // mended into a 16-bit integer one.
    const Kind flac { flacWriter, flacWriter };
    const Kind aiff { aiffWriter, aiffWriter };
    const Kind floatAiff { handMade (HandMadePcm::aiff, true), aiffWriter };
    const Kind bwf { bwfWriter, bwfWriter };
    const Kind floatBwf { handMade (HandMadePcm::wav, true), bwfWriter };

    const auto noise = [] (int bits) { return loudNoise (2, 3001, bits, bits); };   // odd: the data chunk is padded
    const auto floats = [] (int bits)
    {
        std::vector<std::vector<float>> values;

        for (const auto& channel : loudNoise (2, 3001, bits, 7))
        {
            auto& out = values.emplace_back();

            // Each integer sample is scaled by 2^(bits-1) into a float. For example, a 24-bit
            // 4194304 becomes 0.5.
            for (auto sample : channel)
                out.push_back ((float) sample / (float) (1 << (bits - 1)));
        }

        // The floats are kept as bit patterns, so the WAV file's floats can be compared exactly.
        return HandMadePcm::floatWords (values);
    };
    const auto notSupported = [] (const char* samples)
    {
        return [samples] (const juce::File& source)
        {
            return "Could not convert " + source.getFullPathName() + ": " + samples + " samples are not supported\nAborting\n";
        };
    };
    const auto couldNotRead = [] (const juce::File& source) { return "Could not read " + source.getFullPathName() + "\nAborting\n"; };
    // An empty function stands in the refusal field of converted cases, which never call it
    // because their wavBits is not 0.
    const std::function<juce::String (const juce::File&)> converted;

    const Case cases[] {
        { "flac4.flac",    flac,      4,  noise (4),   8,  false, converted },
        { "flac8.flac",    flac,      8,  noise (8),   8,  false, converted },
        { "flac12.flac",   flac,      12, noise (12),  16, false, converted },
        { "flac16.flac",   flac,      16, noise (16),  16, false, converted },
        { "flac20.flac",   flac,      20, noise (20),  24, false, converted },
        { "flac24.flac",   flac,      24, noise (24),  24, false, converted },
        { "flac25.flac",   flac,      25, noise (25),  0,  false, notSupported ("25-bit integer") },
        { "flac28.flac",   flac,      28, noise (28),  0,  false, notSupported ("28-bit integer"), true },
        { "flac31.flac",   flac,      31, noise (31),  0,  false, notSupported ("31-bit integer") },
        { "flac32.flac",   flac,      32, noise (32),  0,  false, notSupported ("32-bit integer") },
        { "flac32b.flac",  flac,      32, noise (32),  0,  false, notSupported ("32-bit integer"), true },
        { "aiff8.aiff",    aiff,      8,  noise (8),   8,  false, converted },
        { "aiff12.aif",    aiff,      12, noise (12),  0,  false, notSupported ("12-bit integer") },
        { "aiff16.aiff",   aiff,      16, noise (16),  16, false, converted },
        { "aiff20.aiff",   aiff,      20, noise (20),  0,  false, notSupported ("20-bit integer"), true },
        { "aiff24.aiff",   aiff,      24, noise (24),  24, false, converted },
        { "aiff28.aiff",   aiff,      28, noise (28),  0,  false, notSupported ("28-bit integer") },
        { "aiff32.aiff",   aiff,      32, noise (32),  0,  false, notSupported ("32-bit integer") },
        { "float32.aiff",  floatAiff, 32, floats (24), 32, true,  converted },
        { "int32.bwf",     bwf,       32, noise (32),  0,  false, notSupported ("32-bit integer") },
        { "float16.bwf",   floatBwf,  16, noise (16),  0,  false, notSupported ("16-bit floating-point") },
        { "float64.bwf",   floatBwf,  64, noise (32),  0,  false, couldNotRead },   // the WAV reader takes 32 bits at most
    };

    const auto sound = loudNoise (2, 2000, 16, 21);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = installed (c.name);
        const auto wav = ListedFilePaths::wavFileFor (source);
        ASSERT_TRUE (c.kind.write (source, c.bits, c.words));
        writeList (std::string (c.name) + "\n");
        state.statusText = {};

        // A wavBits of 0 marks a source the run must refuse with the case's message.
        if (c.wavBits == 0)
        {
            if (c.earlierWav)
            {
                // In these cases a file already stands at the WAV file's name, and the refusal
                // must leave it as it is.
                ASSERT_TRUE (writeBytes (wav, "an earlier attempt"));
            }

            EXPECT_EQ (failureOfRefusedConversion (source, progressLine ("0.0") + c.refusal (source), contentOf (source),
                                                   c.earlierWav ? "an earlier attempt" : ""),
                       "");

            // A sound source at the same line converts on the next run.
            ASSERT_TRUE (c.kind.writeSound (source, 16, sound));
            ASSERT_NO_FATAL_FAILURE (expectTheMendedSourceConverts (source, wav, sound));
            continue;
        }

        ASSERT_TRUE (convertWithinBound()) << state.statusText;
        EXPECT_EQ (state.statusText, progressLine ("0.0"));
        EXPECT_EQ (state.convertedCount, 1);
        EXPECT_FALSE (source.exists());

        const auto decoded = decode (wav);
        ASSERT_TRUE (decoded.readable);
        EXPECT_EQ (decoded.formatName, "WAV file");
        EXPECT_EQ (decoded.format.sampleRate, 44100.0);
        EXPECT_EQ (decoded.format.numChannels, 2);
        EXPECT_EQ (decoded.format.bitsPerSample, c.wavBits);
        EXPECT_EQ (decoded.floatingPoint, c.wavFloat);
        // Float files are compared by bit pattern. Integer ones are compared after moving to the
        // top: a 4-bit source in an 8-bit WAV file is shifted up by 4.
        EXPECT_TRUE (c.wavFloat ? HandMadePcm::floatWords (decoded.floatSamples) == c.words
                                : decoded.samples == movedToTheTop (c.words, c.bits, c.wavBits));

        state.convertedCount = 0;
        ASSERT_TRUE (wav.deleteFile());
    }
}

TEST_F (Flac2Wav, AnOggVorbisSourceBecomesASixteenBitIntegerWavFile)
{
    // Vorbis is lossy: its reader hands over floats and calls them 16 bits, which the WAV file takes.
    const auto samples = loudNoise (2, 20000, 12, 4);   // a quarter of full scale: nothing clips
    const auto source = installed ("quiet.ogg");
    ASSERT_TRUE (writeOggVorbis (source, { 44100.0, 2, 16 }, samples));
    // The expectation is what the framework's own reader makes of the file, not the samples
    // encoded, since Vorbis changes them.
    const auto heard = decode (source);
    ASSERT_TRUE (heard.readable);
    writeList ("quiet.ogg\n");

    ASSERT_TRUE (state.flac2Wav()) << state.statusText;
    EXPECT_FALSE (source.exists());

    const auto decoded = decode (installed ("quiet.wav"));
    ASSERT_TRUE (decoded.readable);
    EXPECT_EQ (decoded.format.bitsPerSample, 16);
    EXPECT_FALSE (decoded.floatingPoint);
    ASSERT_EQ (decoded.samples.size(), heard.samples.size());

    // The reader's floats, as 16-bit steps, to within the one step that rounding may differ by.
    for (size_t channel = 0; channel < heard.samples.size(); ++channel)
    {
        ASSERT_EQ (decoded.samples[channel].size(), heard.samples[channel].size());

        for (size_t i = 0; i < heard.samples[channel].size(); ++i)
            ASSERT_LE (std::abs (decoded.samples[channel][i] - heard.samples[channel][i]), 1) << "frame " << i;
    }
}

TEST_F (Flac2Wav, AWavFileThatCannotBeCreatedFailsAndKeepsItsSource)
{
    const auto source = flacAt (installed ("blocked.flac"));
    // A folder at the WAV file's name keeps the file from being created; the run must fail and
    // keep both the source and the folder's contents.
    installed ("blocked.wav").createDirectory();
    installed ("blocked.wav/keep").replaceWithText ("the folder in the way stays");
    writeList ("blocked.flac\n");

    expectFailureAtFirstFile (StatusMessages::errorWriting (installed ("blocked.wav").getFullPathName()));
    EXPECT_TRUE (source.existsAsFile());
    EXPECT_TRUE (installed ("blocked.wav/keep").existsAsFile());
}

TEST_F (Flac2Wav, AWavFileCutShortOnDiskFailsAndKeepsItsSource)
{
    struct Case { const char* name; juce::int64 bytesMissing; };

    // 16-bit stereo: the first 65,536 frames go out in one write; the last 1,000 frames
    // (4,000 bytes) wait in the stream's buffer until the file is closed, where a failure is
    // reported by nothing but the file's size.
    constexpr int numFrames = 65536 + 1000;
    // A 104-byte header plus 4 bytes a frame: 66,536 frames make 104 + 266,144 = 266,248 bytes.
    constexpr juce::int64 wavSize = 104 + numFrames * 4;

    const std::vector<Case> cases {
        { "disk full in the middle", wavSize / 2 },
        { "disk full at the very end", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = flacAt (installed ("big.flac"), { 44100.0, 2, 16 }, loudNoise (2, numFrames, 16));
        const auto sourceBytes = bytesOf (source);
        writeList ("big.flac\n");
        state.statusText = {};

        {
            // Inside this scope a written file cannot grow past bytesMissing short of the whole
            // WAV file, so the write stops early.
            const FileSizeLimit limit (wavSize - c.bytesMissing);
            EXPECT_FALSE (state.flac2Wav());
        }

        EXPECT_EQ (state.statusText, progressLine ("0.0") + StatusMessages::errorWriting (installed ("big.wav").getFullPathName()));
        EXPECT_EQ (state.convertedCount, 0);
        EXPECT_EQ (bytesOf (source), sourceBytes);
        // The source is kept byte for byte and the WAV file is short of its full size; the run
        // must still report the failure.
        EXPECT_LT (installed ("big.wav").getSize(), wavSize);
    }
}

//==============================================================================
TEST_F (Flac2Wav, ALineLeadingOutOfTheInstallationFolderIsRefused)
{
    const auto outsideFlac = flacAt (outside ("outside.flac"));
    const auto outsideInFolder = flacAt (outside ("elsewhere/outside.flac"));
    // "linked" is a link inside the installation folder to a folder outside it, and "link.flac" is
    // a link to a file outside it.
    outside ("elsewhere").createSymbolicLink (installed ("linked"), true);
    outsideFlac.createSymbolicLink (installed ("link.flac"), true);
    installed ("sub").createDirectory();

    struct Case { const char* line; juce::String refusedPath; };

    // Each line reaches a file outside the installation folder, either through ".." or through a
    // link. A leading "/" is joined after the folder's path, so that line names a missing file
    // inside the folder.
    const std::vector<Case> cases {
        { "../outside.flac",           outsideFlac.getFullPathName() },
        { "sub/../../outside.flac",    outsideFlac.getFullPathName() },
        { "/outside.flac",             installed ("outside.flac").getFullPathName() }, // stays inside
        { "linked/outside.flac",       installed ("linked/outside.flac").getFullPathName() },
        { "link.flac",                 installed ("link.flac").getFullPathName() },
    };

    const auto outsideBytes = bytesOf (outsideFlac);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        writeList (std::string (c.line) + "\n");
        state.statusText = {};

        // Each line is refused with "could not open" for its joined path. The outside files stay
        // as they were, with no WAV file beside them, and the link stays a link.
        expectFailureAtFirstFile (StatusMessages::couldNotOpen (c.refusedPath));
        EXPECT_EQ (bytesOf (outsideFlac), outsideBytes);
        EXPECT_TRUE (outsideInFolder.existsAsFile());
        EXPECT_FALSE (outside ("outside.wav").exists());
        EXPECT_FALSE (outside ("elsewhere/outside.wav").exists());
        EXPECT_TRUE (installed ("link.flac").isSymbolicLink());
    }
}

//==============================================================================
TEST_F (Flac2Wav, AListLineThatIsNotUtf8StopsTheConversionThereAndLeavesItsSourceByteForByte)
{
    const auto samples = loudNoise (2, 1000, 16);
    const auto sourceBytes = contentOf (flacAt (outside ("sound.flac"), { 44100.0, 2, 16 }, samples));
    const auto folder = installFolder.getFullPathName().toStdString();

    // Every name-byte case is run in turn; those with a valid verdict must convert, and the others
    // must be refused.
    for (const auto& c : nameByteCases())
    {
        // A NUL ends a line, and an empty line names the folder itself (tested above).
        if (c.verdict == NameBytes::Verdict::holdsNul || c.verdict == NameBytes::Verdict::empty)
            continue;

        SCOPED_TRACE (c.what);
        const auto sourcePath = folder + "/" + c.bytes;
        // The source is written at its raw byte path, since a juce::File holds its path as text
        // and cannot name bytes that are not UTF-8.
        ASSERT_TRUE (writeAtRawPath (sourcePath, sourceBytes));
        writeList (c.bytes + "\n");
        state.statusText = {};

        if (c.verdict == NameBytes::Verdict::valid)
        {
            // A valid name decodes from UTF-8 into the same path, so the run converts it like any
            // other line.
            const juce::File source (juce::String::fromUTF8 (sourcePath.data(), (int) sourcePath.size()));
            expectTheMendedSourceConverts (source, ListedFilePaths::wavFileFor (source), samples);
        }
        else
        {
            // The raw names under the folder are taken before the run, so anything written or
            // removed there shows up afterwards.
            const auto before = rawPathsUnder (folder);

            // Such lines once had the framework's path check loop for good or overflow the stack,
            // or converted into a misnamed WAV file and deleted the source.
            EXPECT_FALSE (withinBound ("the conversion", [this] { return state.flac2Wav(); }));
            // The message names the folder and shows the line's bytes escaped as the case gives
            // them.
            EXPECT_EQ (state.statusText, progressLine ("0.0") + StatusMessages::couldNotOpenNotUtf8 (installFolder.getFullPathName(), c.escaped));
            EXPECT_EQ (state.convertedCount, 0);
            EXPECT_EQ (contentAtRawPath (sourcePath), sourceBytes);
            EXPECT_EQ (rawPathsUnder (folder), before) << "a file was written or removed";

            // Renamed to UTF-8 and listed so, the source converts in the next run.
            const auto mended = installed ("mended.flac");
            // ::rename works on raw bytes, so it can move a source whose name is not UTF-8 to a
            // UTF-8 name.
            ASSERT_EQ (::rename (sourcePath.c_str(), mended.getFullPathName().toRawUTF8()), 0);
            writeList ("mended.flac\n");
            expectTheMendedSourceConverts (mended, installed ("mended.wav"), samples);
        }

        // The framework cannot walk names that are not UTF-8 to delete them.
        std::filesystem::remove_all (folder);
        // The folder is created again empty, so each case starts with only its own source.
        ASSERT_TRUE (installFolder.createDirectory());
    }
}
