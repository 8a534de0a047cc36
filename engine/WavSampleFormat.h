#pragma once

#include <optional>

/** What a source's samples are, as its decoder hands them over: their depth in bits and whether
    they are floating point. The same pair describes the WAV file that carries them.
*/
struct SampleFormat
{
    int bitsPerSample = 0;
    bool floatingPoint = false;

    bool operator== (const SampleFormat& other) const noexcept
    {
        return bitsPerSample == other.bitsPerSample && floatingPoint == other.floatingPoint;
    }
};

/** The decoders a source can reach, each of which delivers exact samples only at some depths. */
enum class SampleDecoder
{
    checkedFlac,     // CheckedFlacDecoder: any FLAC depth, as left-justified integers
    frameworkPcm,    // the framework's WAV and AIFF readers: they decode 8, 16, 24 and 32 bits only
    frameworkVorbis, // the framework's Ogg Vorbis reader: floats, reported as 16 bits
    other            // any other reader, whose decoding nothing here vouches for
};

/** The one rule of which sources the conversion carries and in what WAV sample format, decided
    before anything at the WAV file's name is touched.
*/
namespace WavSampleFormat
{
    /** The WAV sample format that holds every sample of the source as its decoder delivers it,
        or nothing when none does:
        - FLAC of 4 to 24 bits, in the next whole byte size with each sample moved to its top,
          as the reference decoder stores 12 or 20 bits in 16 or 24;
        - WAV and AIFF of 8, 16 or 24-bit integers, and of 32-bit floats: the framework's readers
          answer success for other depths without decoding a sample, and its WAV writer stores
          32 bits only as floats, which would round 32-bit integers;
        - Ogg Vorbis as 16-bit integers: lossy floats have no exact form to keep.
    */
    inline std::optional<SampleFormat> carrying (SampleDecoder decoder, SampleFormat source)
    {
        const auto bits = source.bitsPerSample;

        switch (decoder)
        {
            case SampleDecoder::checkedFlac:
                if (! source.floatingPoint && bits >= 4 && bits <= 24)
                    return SampleFormat { (bits + 7) / 8 * 8, false };
                break;

            case SampleDecoder::frameworkPcm:
                if (source == SampleFormat { 32, true }
                    || (! source.floatingPoint && (bits == 8 || bits == 16 || bits == 24)))
                    return source;
                break;

            case SampleDecoder::frameworkVorbis:
                if (source == SampleFormat { 16, true })
                    return SampleFormat { 16, false };
                break;

            case SampleDecoder::other:
                break;
        }

        return std::nullopt;
    }
}
