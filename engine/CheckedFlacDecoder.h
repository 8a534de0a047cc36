#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Decodes a FLAC file through libFLAC's stream decoder, one frame at a time, and trusts the
    result only when the decoder reported no error, every frame's header agrees with the stream
    information (sample rate, channel count, bits per sample), every frame was read from the
    stream and begins at the sample where the frames before it ended (no frame missing or
    repeated), the number of frames decoded equals the stream information's total when it gives
    one, and libFLAC's own MD5 check passes when the stream carries a signature.

    The framework's FLAC reader ignores the decoder's error reports and fills what it could not
    decode with silence, which is why this class exists. Nothing here is sized from the stream
    information: memory follows the frames actually decoded.
*/
class CheckedFlacDecoder final
{
public:
    /** The stream information block's sample format. */
    struct StreamFormat
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        int bitsPerSample = 0;
    };

    enum class Verdict
    {
        clean,      // every check passed and the receiver took every frame
        damaged,    // the decoder or one of the checks found the stream damaged
        refused     // the receiver answered false
    };

    /** Receives one frame: null-terminated channel pointers to numFrames samples each, as the
        framework's integer audio calls carry them (left-justified 32-bit integers).
    */
    using FrameReceiver = std::function<bool (const int* const* channels, int numFrames)>;

    /** Opens the file and reads its metadata, up to the first frame. */
    explicit CheckedFlacDecoder (const juce::File& flacFile);
    ~CheckedFlacDecoder();

    /** False when the file could not be opened or holds no stream information with a sample
        rate: it is not a FLAC stream this class can read.
    */
    bool isReadable() const noexcept;

    const StreamFormat& getFormat() const noexcept;

    /** Decodes every frame to its end, handing each to the receiver as it comes. Call once. */
    Verdict decode (const FrameReceiver& receiver);

private:
    struct Session;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedFlacDecoder)
};
