/*
 * Builds audio test files and reads them back as plain integers at their own bit depth, so a round
 * trip can be compared exactly. The framework writers go through writeWith, which left-justifies
 * samples into 32-bit words; decode undoes that with an arithmetic right shift. libFLAC is used
 * directly to write depths the framework refuses and to find each frame's byte offsets, which
 * removeFrame and repeatFrame then use to splice a file's bytes. The stream-information setters
 * and clearSignature patch fixed header offsets. The reference flac tool runs as a child process
 * for piped encoding and strict decoding.
 */
#include "FlacFixtures.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace FlacFixtures
{
namespace
{
    // The left shift that puts a bitsPerSample-wide value at the top of a 32-bit word: 16 bits
    // gives 16, and 24 bits gives 8.
    int shiftFor (int bitsPerSample) { return 32 - bitsPerSample; }

    /** The framework's integer audio calls carry samples left-justified in 32 bits. */
    std::vector<std::vector<int>> leftJustified (const ChannelSamples& samples, int bitsPerSample)
    {
        auto justified = samples;

        // Shifting through uint32 keeps a negative value's bits without signed overflow: at 16
        // bits, -1 becomes 0xFFFF0000 and 32767 becomes 0x7FFF0000.
        for (auto& channel : justified)
            for (auto& sample : channel)
                sample = (int) ((juce::uint32) sample << shiftFor (bitsPerSample));

        return justified;
    }

    bool writeWith (juce::AudioFormat& audioFormat, const juce::File& file,
                    const AudioFormatSpec& format, const ChannelSamples& samples)
    {
        // The frame count is later read from the first channel alone, so every channel must have
        // that same length.
        jassert ((int) samples.size() == format.numChannels);

        // The output stream would otherwise write into an existing file, so any old file goes
        // first; a file that does not exist counts as deleted.
        if (! file.deleteFile())
            return false;

        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (stream->failedToOpen())
            return false;

        // Null means this format refuses the rate, channel count or depth; the stream is then
        // still owned by the unique_ptr and closed on return.
        std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat.createWriterFor (stream.get(), format.sampleRate,
                                                                                      (unsigned int) format.numChannels,
                                                                                      format.bitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;

        // Releasing only after the null check leaves the stream with exactly one owner on either
        // path, so it is never deleted twice.
        stream.release(); // the writer owns it now

        auto justified = leftJustified (samples, format.bitsPerSample);
        std::vector<const int*> channels;

        for (auto& channel : justified)
            channels.push_back (channel.data());

        // The framework's write expects the list of channel pointers to end with a null pointer.
        channels.push_back (nullptr);
        const auto numFrames = samples.empty() ? 0 : (int) samples.front().size();

        // With no frames the write is skipped. The writer, and with it the stream, is destroyed on
        // return, which is when the file is completed.
        return numFrames == 0 || writer->write (channels.data(), numFrames);
    }

    // Reads a 32-bit word as the float with the same bits; memcpy avoids reading through a cast
    // pointer.
    float asFloat (int bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    std::vector<float> asFloats (const std::vector<int>& words)
    {
        std::vector<float> floats;

        for (auto word : words)
            floats.push_back (asFloat (word));

        return floats;
    }

    // Limits value to the signed range of bitsPerSample: at 24 bits top is 8388607, so the range
    // is -8388608 to 8388607.
    int clampToBits (juce::int64 value, int bitsPerSample)
    {
        const auto top = (juce::int64 (1) << (bitsPerSample - 1)) - 1;
        return (int) juce::jlimit (-top - 1, top, value);
    }
}

bool writeFlac (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples)
{
    juce::FlacAudioFormat flac;
    return writeWith (flac, file, format, samples);
}

bool writeFlacOfAnyDepth (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples)
{
    std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)>
        encoder (FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);

    if (encoder == nullptr || ! file.deleteFile())
        return false;

    // libFLAC takes these settings only before the encoder is initialised, so they must come
    // before init_file.
    FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) format.numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) format.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), (unsigned) format.sampleRate);

    // The streamable subset allows only some depths; `flac --lax` lifts it the same way.
    FLAC__stream_encoder_set_streamable_subset (encoder.get(), false);

    if (FLAC__stream_encoder_init_file (encoder.get(), file.getFullPathName().toRawUTF8(), nullptr, nullptr)
            != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    std::vector<const FLAC__int32*> channels;

    // libFLAC takes samples right-justified at the set depth, so they go in unshifted, unlike in
    // writeWith. No null terminator is needed because the channel count was set above.
    for (auto& channel : samples)
        channels.push_back (channel.data());

    const auto numFrames = samples.empty() ? 0u : (unsigned) samples.front().size();
    const bool processed = numFrames == 0 || FLAC__stream_encoder_process (encoder.get(), channels.data(), numFrames);

    // finish runs even after a failed process call, so the file is always closed; it also
    // completes the stream information, including the signature, and both results must succeed.
    return FLAC__stream_encoder_finish (encoder.get()) && processed;
}

bool writeWav (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples)
{
    juce::WavAudioFormat wav;
    return writeWith (wav, file, format, samples);
}

bool writeOggVorbis (const juce::File& file, const AudioFormatSpec& format, const ChannelSamples& samples)
{
    juce::OggVorbisAudioFormat ogg;
    return writeWith (ogg, file, format, samples);
}

// The stream information is 34 bytes long, so its last 16 start 18 bytes into it: bytes 26 to 41
// of the file.
bool clearSignature (const juce::File& flacFile)
{
    // "fLaC", then the first metadata block's 4-byte header; that block is the stream
    // information, whose last 16 bytes are the signature.
    constexpr juce::int64 signatureOffset = 4 + 4 + 18;
    constexpr size_t signatureSize = 16;

    juce::MemoryBlock start;

    // The file must be long enough to hold the whole signature and must start with the FLAC marker
    // before anything is written.
    if (! flacFile.loadFileAsData (start) || start.getSize() < signatureOffset + signatureSize
        || start.toString().substring (0, 4) != "fLaC")
        return false;

    // The stream opens the existing file without truncating it, so seeking and writing 16 zeros
    // changes only those bytes and keeps the file's length.
    juce::FileOutputStream out (flacFile);

    if (out.failedToOpen() || ! out.setPosition (signatureOffset))
        return false;

    if (! out.writeRepeatedByte (0, signatureSize))
        return false;

    // Flushing before the status check makes a failure in writing the buffered bytes show up in
    // it.
    out.flush();
    return out.getStatus().wasOk();
}

bool encodeThroughPipe (const juce::File& wavFile, const juce::File& flacFile)
{
    // The paths go in as the shell's positional parameters, so that nothing in them is parsed.
    juce::ChildProcess encoder;

    // After "sh -c script", the next two arguments become $0 and $1, and the script quotes them so
    // that spaces survive. "flac -" reads standard input and "-c" writes standard output.
    if (! encoder.start (juce::StringArray { "/bin/sh", "-c", "cat \"$0\" | flac - -c --silent > \"$1\"",
                                             wavFile.getFullPathName(), flacFile.getFullPathName() }))
        return false;

    // Draining the output keeps the child from blocking on a full pipe. The process then gets up
    // to 60 seconds, and any non-zero exit counts as failure.
    encoder.readAllProcessOutput(); // its warnings, and the end of the process
    return encoder.waitForProcessToFinish (60000) && encoder.getExitCode() == 0;
}

bool decodeWithReference (const juce::File& flacFile, const juce::File& wavFile)
{
    juce::ChildProcess decoder;

    // --force lets flac overwrite an existing wavFile; -o names the output, and the FLAC file is
    // the input.
    if (! decoder.start (juce::StringArray { "flac", "--decode", "--silent", "--force", "-o",
                                             wavFile.getFullPathName(), flacFile.getFullPathName() }))
        return false;

    decoder.readAllProcessOutput();
    return decoder.waitForProcessToFinish (60000) && decoder.getExitCode() == 0;
}

namespace
{
    // "fLaC", the first metadata block's 4-byte header, then the stream information: minimum
    // and maximum block size (2 bytes each), minimum and maximum frame size (3 bytes each),
    // then 20 bits of sample rate, 3 of channels, 5 of bits per sample and 36 of total samples.
    constexpr size_t sampleRateOffset = 4 + 4 + 10;
    // The sample rate starts at byte 18 of the file, and its 20 bits end halfway through byte 20.
    // The top 4 bits of the total share byte 21 with part of the bits per sample.
    constexpr size_t totalSamplesOffset = sampleRateOffset + 3;

    void setByte (juce::MemoryBlock& bytes, size_t index, unsigned value)
    {
        bytes[index] = (char) (juce::uint8) value;
    }

    // Reads the byte as unsigned so that the masks applied by callers see no sign extension.
    unsigned byteAt (const juce::MemoryBlock& bytes, size_t index)
    {
        return (juce::uint8) bytes[index];
    }
}

// Worked through for 44100 (0xAC44): byte 18 gets 0x0A, byte 19 gets 0xC4, and the top nibble of
// byte 20 gets 4. Byte 20's low nibble, the channel count and the top bit of the depth, is kept.
// setByte's cast drops any rate bits above 20.
void setStreamInfoSampleRate (juce::MemoryBlock& flacBytes, int sampleRate)
{
    const auto rate = (unsigned) sampleRate;
    setByte (flacBytes, sampleRateOffset, rate >> 12);
    setByte (flacBytes, sampleRateOffset + 1, (rate >> 4) & 0xff);
    setByte (flacBytes, sampleRateOffset + 2, ((rate & 0x0f) << 4) | (byteAt (flacBytes, sampleRateOffset + 2) & 0x0f));
}

void setStreamInfoTotalSamples (juce::MemoryBlock& flacBytes, juce::uint64 totalSamples)
{
    // Byte 21 keeps its high nibble, the low bits of the bits per sample, and takes bits 35 to 32
    // of the total in its low nibble. The next four bytes take bits 31 to 0, big-endian. For
    // example, 2^35 + 7 gives the nibble 8, then 00 00 00 07.
    setByte (flacBytes, totalSamplesOffset, (byteAt (flacBytes, totalSamplesOffset) & 0xf0) | (unsigned) ((totalSamples >> 32) & 0x0f));

    for (size_t i = 0; i < 4; ++i)
        setByte (flacBytes, totalSamplesOffset + 1 + i, (unsigned) ((totalSamples >> (8 * (3 - i))) & 0xff));
}

namespace
{
    // The decoder pointer must be set before decoding, because the callback queries the decoder's
    // position through it.
    struct BoundaryCollector
    {
        FLAC__StreamDecoder* decoder = nullptr;
        std::vector<size_t> boundaries;
        bool failed = false;

        void addDecodePosition()
        {
            FLAC__uint64 position = 0;
            // The flag stays set once raised. A failed query still pushes position 0, but the flag
            // makes frameBoundaries discard the whole list.
            failed = failed || ! FLAC__stream_decoder_get_decode_position (decoder, &position);
            boundaries.push_back ((size_t) position);
        }

        static FLAC__StreamDecoderWriteStatus frameDecoded (const FLAC__StreamDecoder*, const FLAC__Frame*,
                                                            const FLAC__int32* const[], void* client)
        {
            // The decoder's position, read inside the write callback, is taken as the byte where
            // the frame just decoded ends.
            static_cast<BoundaryCollector*> (client)->addDecodePosition();
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
        {
            // Any reported decode error, even one the decoder gets past, makes the whole result
            // empty.
            static_cast<BoundaryCollector*> (client)->failed = true;
        }
    };
}

std::vector<size_t> frameBoundaries (const juce::File& flacFile)
{
    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>
        decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    BoundaryCollector collector;
    collector.decoder = decoder.get();

    // If allocation failed, collector.decoder is null, but this check returns before it is ever
    // used.
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), flacFile.getFullPathName().toRawUTF8(), BoundaryCollector::frameDecoded,
                                           nullptr, BoundaryCollector::error, &collector) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    // The position after the metadata is where the first frame begins; each frame's end follows.
    bool decoded = FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());

    if (decoded)
    {
        // This first offset is the start of the first frame, and each frame then adds its end, so
        // n frames give n + 1 offsets.
        collector.addDecodePosition();
        decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    }

    // finish runs whatever happened, so the file is closed, and its result joins the final check.
    const bool finished = FLAC__stream_decoder_finish (decoder.get());

    return decoded && finished && ! collector.failed ? collector.boundaries : std::vector<size_t>();
}

void removeFrame (juce::MemoryBlock& flacBytes, const std::vector<size_t>& boundaries, size_t frame)
{
    // Requires frame + 1 < boundaries.size(). After the cut, every later offset in boundaries is
    // stale, so a further edit needs the boundaries of the changed file.
    flacBytes.removeSection (boundaries[frame], boundaries[frame + 1] - boundaries[frame]);
}

void repeatFrame (juce::MemoryBlock& flacBytes, const std::vector<size_t>& boundaries, size_t frame)
{
    // The frame is copied out first because inserting into flacBytes may move its storage and
    // leave a pointer into it dangling.
    const juce::MemoryBlock copy (static_cast<const char*> (flacBytes.getData()) + boundaries[frame],
                                  boundaries[frame + 1] - boundaries[frame]);
    // Inserting at the frame's end offset places the copy directly after the original.
    flacBytes.insert (copy.getData(), copy.getSize(), boundaries[frame + 1]);
}

//==============================================================================
ChannelSamples everySixteenBitValue (int numChannels)
{
    constexpr int numValues = 65536;
    ChannelSamples samples ((size_t) numChannels, std::vector<int> (numValues));

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numValues; ++i)
            samples[(size_t) channel][(size_t) i] = (channel % 2 == 0) ? i - 32768 : 32767 - i;

    return samples;
}

ChannelSamples fullRange24BitRamp (int numChannels, int numFrames)
{
    constexpr juce::int64 lowest = -8388608, highest = 8388607;
    ChannelSamples samples ((size_t) numChannels, std::vector<int> ((size_t) numFrames));
    // The jmax guards against division by zero: with one frame, its single value is lowest.
    const auto lastFrame = juce::jmax (1, numFrames - 1);

    for (int i = 0; i < numFrames; ++i)
    {
        // 64-bit arithmetic keeps the product in range, since 16777215 * 100002 exceeds 2^31. At i
        // = lastFrame the result is exactly highest.
        const auto value = lowest + (highest - lowest) * i / lastFrame;

        for (int channel = 0; channel < numChannels; ++channel)
            samples[(size_t) channel][(size_t) i] = (int) (channel % 2 == 0 ? value : lowest + highest - value);
    }

    return samples;
}

ChannelSamples loudNoise (int numChannels, int numFrames, int bitsPerSample, juce::int64 seed)
{
    juce::Random random (seed);
    ChannelSamples samples ((size_t) numChannels, std::vector<int> ((size_t) numFrames));

    for (auto& channel : samples)
        for (auto& sample : channel)
            sample = clampToBits (random.nextInt64() >> (64 - bitsPerSample), bitsPerSample);

    return samples;
}

ChannelSamples noSamples (int numChannels)
{
    // The channel count is right but there are zero frames, so the writers take their zero-frame
    // paths.
    return ChannelSamples ((size_t) numChannels);
}

//==============================================================================
DecodedAudio decode (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    DecodedAudio decoded;
    // Null when no registered format recognises the file; the result then has readable false and
    // every other field at its default.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return decoded;

    decoded.formatName = reader->getFormatName();
    decoded.format = { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample };
    decoded.layout = reader->getChannelLayout();
    // A file without this metadata key falls back to "0", so channelMask is 0.
    decoded.channelMask = reader->metadataValues.getValue ("ChannelMask", "0").getIntValue();

    const auto numFrames = (int) reader->lengthInSamples;
    decoded.samples.assign ((size_t) reader->numChannels, std::vector<int> ((size_t) numFrames));

    std::vector<int*> channels;

    for (auto& channel : decoded.samples)
        channels.push_back (channel.data());

    // Integer destinations receive samples left-justified in 32 bits, or a float file's raw bit
    // patterns. false leaves no channel filled with copies of another.
    decoded.readable = numFrames == 0
                    || reader->read (channels.data(), (int) channels.size(), 0, numFrames, false);

    const auto bits = decoded.format.bitsPerSample;
    decoded.floatingPoint = reader->usesFloatingPointData;

    // The float patterns are kept before the loop below overwrites samples in place.
    if (decoded.floatingPoint)
        for (const auto& channel : decoded.samples)
            decoded.floatSamples.push_back (asFloats (channel));

    // A float is scaled by 2^(bits-1), so a stored 0.5 at 32 bits gives 1073741824. An integer is
    // shifted back down: 0x7FFF0000 >> 16 = 32767, and 0xFFFF0000 >> 16 = -1.
    for (auto& channel : decoded.samples)
        for (auto& sample : channel)
            sample = decoded.floatingPoint
                   ? juce::roundToInt ((double) asFloat (sample) * (double) (juce::int64 (1) << (bits - 1)))
                   : sample >> shiftFor (bits);

    return decoded;
}
}
