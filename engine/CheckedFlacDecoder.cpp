#include "CheckedFlacDecoder.h"

#include <FLAC/stream_decoder.h>

#include <optional>
#include <vector>

namespace
{
    // libFLAC asks for a few kilobytes at a time: read through a buffer this large, the file takes
    // few system calls, and the decoder's position, asked once a frame, takes none.
    constexpr int readBufferSize = 256 * 1024;
}

struct CheckedFlacDecoder::Session
{
    std::unique_ptr<juce::InputStream> input;
    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder { FLAC__stream_decoder_new(),
                                                                                           &FLAC__stream_decoder_delete };
    bool initialised = false;
    bool hasStreamInfo = false;
    FLAC__StreamMetadata_StreamInfo streamInfo {};
    StreamFormat format;

    bool errorReported = false;
    bool frameDisagrees = false;
    bool receiverRefused = false;
    FLAC__uint64 framesDecoded = 0;
    FLAC__uint64 previousFrameEnd = 0;   // the decode position after the last frame received
    const FrameReceiver* receiver = nullptr;

    std::vector<int> justified;         // one frame, channel after channel
    std::vector<const int*> channels;   // null-terminated

    explicit Session (const juce::File& flacFile)
    {
        auto file = std::make_unique<juce::FileInputStream> (flacFile);

        if (decoder == nullptr || ! file->openedOk())
            return;

        input = std::make_unique<juce::BufferedInputStream> (file.release(), readBufferSize, true);
        FLAC__stream_decoder_set_md5_checking (decoder.get(), true);
        initialised = FLAC__stream_decoder_init_stream (decoder.get(), readCallback, nullptr, tellCallback, nullptr, nullptr,
                                                        writeCallback, metadataCallback, errorCallback, this)
                          == FLAC__STREAM_DECODER_INIT_STATUS_OK;

        if (initialised)
            FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
    }

    ~Session()
    {
        if (initialised)
            FLAC__stream_decoder_finish (decoder.get());
    }

    bool agreesWithStreamInfo (const FLAC__FrameHeader& header) const
    {
        return header.sample_rate == streamInfo.sample_rate
            && header.channels == streamInfo.channels
            && header.bits_per_sample == streamInfo.bits_per_sample;
    }

    /** Where libFLAC's decoding stands in the file; nothing when it cannot tell. */
    std::optional<FLAC__uint64> decodePosition() const
    {
        FLAC__uint64 position = 0;
        return FLAC__stream_decoder_get_decode_position (decoder.get(), &position) ? std::optional<FLAC__uint64> (position)
                                                                                  : std::nullopt;
    }

    /** Each frame must begin where the frames before it ended, and must have been read from the
        stream. A repeated frame's first sample number goes back; a missing frame's gap shows in
        the numbering, unless libFLAC filled it with silent frames of its own, which it numbers
        as if nothing were missing and hands over without reading a byte: the decode position
        then stays where the previous frame left it.
    */
    bool continuesTheStream (const FLAC__FrameHeader& header, std::optional<FLAC__uint64> frameEnd) const
    {
        return header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
            && header.number.sample_number == framesDecoded
            && frameEnd.has_value() && *frameEnd > previousFrameEnd;
    }

    /** Records where a frame that continued the stream ended, for the next frame's check. */
    void rememberFrameEnd (FLAC__uint64 frameEnd) noexcept
    {
        previousFrameEnd = frameEnd;
    }

    bool beyondTheStatedTotal() const
    {
        // A total of 0 means that the encoder did not know the length.
        return streamInfo.total_samples != 0 && framesDecoded > streamInfo.total_samples;
    }

    const int* const* leftJustify (const FLAC__int32* const buffer[], unsigned numChannels, unsigned numFrames)
    {
        const auto shift = 32 - (int) streamInfo.bits_per_sample;
        justified.resize ((size_t) numChannels * numFrames);
        channels.clear();

        for (unsigned channel = 0; channel < numChannels; ++channel)
        {
            auto* out = justified.data() + (size_t) channel * numFrames;
            const auto* in = buffer[channel];

            for (unsigned i = 0; i < numFrames; ++i)
                out[i] = (int) ((juce::uint32) in[i] << shift);

            channels.push_back (out);
        }

        channels.push_back (nullptr);
        return channels.data();
    }

    FLAC__StreamDecoderWriteStatus receive (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        const auto frameEnd = decodePosition();
        const bool continues = continuesTheStream (frame.header, frameEnd);

        if (continues)
            rememberFrameEnd (*frameEnd);

        framesDecoded += frame.header.blocksize;

        if (errorReported || ! hasStreamInfo || ! continues || ! agreesWithStreamInfo (frame.header) || beyondTheStatedTotal())
        {
            frameDisagrees = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        if (receiver == nullptr
            || ! (*receiver) (leftJustify (buffer, frame.header.channels, frame.header.blocksize), (int) frame.header.blocksize))
        {
            receiverRefused = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // A read that fails gives no bytes, which ends the stream where it broke off: the frame cut
    // there, or the count, then tells that the file is not whole.
    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& in = *static_cast<Session*> (client)->input;
        const auto got = in.read (buffer, (int) juce::jmin (*bytes, (size_t) readBufferSize));
        *bytes = (size_t) juce::jmax (0, got);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) static_cast<Session*> (client)->input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* client)
    {
        return static_cast<Session*> (client)->receive (*frame, buffer);
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        auto& session = *static_cast<Session*> (client);

        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || session.hasStreamInfo)
            return;

        session.streamInfo = metadata->data.stream_info;
        session.hasStreamInfo = true;
        session.format = { (double) session.streamInfo.sample_rate, (int) session.streamInfo.channels,
                           (int) session.streamInfo.bits_per_sample };
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // Lost sync, a bad header, a frame CRC mismatch, an unparseable stream or bad metadata:
        // whatever the decoder makes of the rest, the file is not what its encoder wrote.
        static_cast<Session*> (client)->errorReported = true;
    }
};

CheckedFlacDecoder::CheckedFlacDecoder (const juce::File& flacFile)
    : session (std::make_unique<Session> (flacFile))
{
}

CheckedFlacDecoder::~CheckedFlacDecoder() = default;

bool CheckedFlacDecoder::isReadable() const noexcept
{
    return session->initialised && session->hasStreamInfo && session->format.sampleRate > 0.0;
}

const CheckedFlacDecoder::StreamFormat& CheckedFlacDecoder::getFormat() const noexcept
{
    return session->format;
}

CheckedFlacDecoder::Verdict CheckedFlacDecoder::decode (const FrameReceiver& receiver)
{
    jassert (isReadable());
    auto& s = *session;
    s.receiver = &receiver;

    const bool processed = FLAC__stream_decoder_process_until_end_of_stream (s.decoder.get());
    const bool reachedTheEnd = FLAC__stream_decoder_get_state (s.decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;

    // Finishing runs libFLAC's MD5 check, and answers false on a mismatch; a stream without a
    // signature is not checked.
    const bool signatureHolds = FLAC__stream_decoder_finish (s.decoder.get());
    s.initialised = false;
    s.receiver = nullptr;

    if (s.receiverRefused)
        return Verdict::refused;

    const bool countHolds = s.streamInfo.total_samples == 0 || s.framesDecoded == s.streamInfo.total_samples;

    return processed && reachedTheEnd && signatureHolds && countHolds && ! s.errorReported && ! s.frameDisagrees
               ? Verdict::clean
               : Verdict::damaged;
}
