#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Audio files made by the tests themselves, and the way back from a file to its samples.

    Samples are plain integers at the file's own bit depth (-32768 to 32767 at 16 bits,
    -8388608 to 8388607 at 24 bits), one vector per channel, so that a test can compare a
    decoded file with its source exactly.
*/
namespace FlacFixtures
{
    /** One vector of integer samples per channel, every channel of the same length. */
    using ChannelSamples = std::vector<std::vector<int>>;

    struct AudioFormatSpec
    {
        double sampleRate = 44100.0;
        int numChannels = 2;
        int bitsPerSample = 16;
    };

    //==============================================================================
    /** Writes a FLAC file with the framework's own FLAC writer (16 or 24 bits), replacing any
        file of that name. The writer stores the MD5 signature of the samples in the stream.
        Answers false when the writer refused the format or a write failed.
    */
    bool writeFlac (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples);

    /** Writes a FLAC file with libFLAC's encoder itself, for the bit depths that the framework's
        writer refuses (anything from 4 to 32 bits), with the MD5 signature.
    */
    bool writeFlacOfAnyDepth (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples);

    /** Writes a WAV file with the framework's WAV writer (8, 16, 24 bits), replacing any file. */
    bool writeWav (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples);

    /** Writes an Ogg Vorbis file with the framework's writer (lossy), replacing any file. */
    bool writeOggVorbis (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples);

    /** Zeroes the MD5 signature in a FLAC file's stream information block, as an encoder that
        did not compute one leaves it. Answers false when the file does not start like FLAC.
    */
    bool clearSignature (const juce::File& flacFile);

    /** Encodes a WAV file to FLAC the way users often get such files: piped through the
        reference encoder ("cat x.wav | flac - -c"), which then cannot write back the MD5
        signature and leaves it unset. Answers false when the tool failed.
    */
    bool encodeThroughPipe (const juce::File& wavFile, const juce::File& flacFile);

    /** Decodes a FLAC file to a WAV file with the reference decoder ("flac -d"), which refuses a
        damaged stream. Answers false when it refused or failed.
    */
    bool decodeWithReference (const juce::File& flacFile, const juce::File& wavFile);

    /** Rewrite fields of a FLAC file's stream information block in its bytes, as one damaged
        header would hold them; the frames keep their own.
    */
    void setStreamInfoSampleRate (juce::MemoryBlock& flacBytes, int sampleRate);
    void setStreamInfoTotalSamples (juce::MemoryBlock& flacBytes, juce::uint64 totalSamples);

    /** Where the frames of a sound FLAC file lie, read by libFLAC's decoder: the byte offset of
        each frame's start, then the offset where the last frame ends. Empty when the file does
        not decode cleanly.
    */
    std::vector<size_t> frameBoundaries (const juce::File& flacFile);

    /** Cut one whole frame out of a FLAC file's bytes, or insert a second copy of it right after
        it, given the file's frame boundaries: every frame stays intact, only the sequence breaks.
    */
    void removeFrame (juce::MemoryBlock& flacBytes, const std::vector<size_t>& boundaries, size_t frame);
    void repeatFrame (juce::MemoryBlock& flacBytes, const std::vector<size_t>& boundaries, size_t frame);

    //==============================================================================
    /** Every 16-bit value once per channel, from -32768 up to 32767 (65,536 frames); the second
        channel runs downwards so that the two channels differ in every frame.
    */
    ChannelSamples everySixteenBitValue (int numChannels);

    /** A ramp over the whole 24-bit range, from -8388608 up to 8388607 inclusive, evenly spread
        over numFrames frames (numFrames = 2^24 gives every value); later channels run downwards.
    */
    ChannelSamples fullRange24BitRamp (int numChannels, int numFrames);

    /** Loud white noise at the given bit depth, covering the whole range, repeatable by seed. */
    ChannelSamples loudNoise (int numChannels, int numFrames, int bitsPerSample, juce::int64 seed = 1);

    /** Channels without a single sample. */
    ChannelSamples noSamples (int numChannels);

    //==============================================================================
    struct DecodedAudio
    {
        bool readable = false;     // a registered format gave a reader and its read succeeded
        juce::String formatName;   // the reader's format name, e.g. "FLAC file" or "WAV file"
        AudioFormatSpec format;
        juce::AudioChannelSet layout;   // the speakers the reader finds named, or its default for the count
        int channelMask = 0;            // the WAV header's channel mask; 0 when it has none
        bool floatingPoint = false;     // the reader's word for the data: a WAV file's format tag says float
        ChannelSamples samples;
        std::vector<std::vector<float>> floatSamples;   // a floating-point file's samples exactly as stored
    };

    /** Decodes a file with the framework's basic formats into integers at the file's bit depth,
        through the readers' integer path, so that nothing is rounded on the way. A floating-point
        file's samples are also kept as the floats they are.
    */
    DecodedAudio decode (const juce::File& file);
}
