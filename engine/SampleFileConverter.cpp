#include "SampleFileConverter.h"
#include "FlacSignature.h"
#include "WrittenWav.h"

#include <limits>

namespace
{
    constexpr int outputBufferSize = 16384;

    // The WAV writer converts each call's samples into a block of its own; writing a slice at a
    // time keeps that block small instead of a second copy of the whole file.
    constexpr int framesPerWrite = 65536;

    /** The sample format of the source, which the WAV file keeps. */
    struct SourceFormat
    {
        double sampleRate;
        int numChannels;
        int bitsPerSample;
        bool floatingPoint;
    };

    bool fitsInOneBuffer (const juce::AudioFormatReader& reader)
    {
        return reader.numChannels > 0 && reader.sampleRate > 0.0
            && reader.lengthInSamples >= 0
            && reader.lengthInSamples <= std::numeric_limits<int>::max();
    }

    bool wavHoldsExactly (const SourceFormat& format)
    {
        // The WAV format writes 32 bits only as floats, which would round 32-bit integers.
        return format.floatingPoint || format.bitsPerSample < 32;
    }

    bool writeAll (juce::AudioFormatWriter& writer, DecodedSamples& samples, bool floatingPoint)
    {
        for (int start = 0; start < samples.getNumFrames(); start += framesPerWrite)
        {
            const auto count = juce::jmin (framesPerWrite, samples.getNumFrames() - start);
            auto& channels = samples.channelsFrom (start);

            // Float words go through the writer's float path, which converts them when the
            // WAV file holds integers; integer words pass unchanged.
            const bool written = floatingPoint
                ? writer.writeFromFloatArrays (reinterpret_cast<const float* const*> (channels.data()),
                                               samples.getNumChannels(), count)
                : writer.write (channels.data(), count);

            if (! written)
                return false;
        }

        return true;
    }

    SampleFileConverter::Outcome writeWav (DecodedSamples& samples, const SourceFormat& format, const juce::File& wavFile)
    {
        using Outcome = SampleFileConverter::Outcome;

        wavFile.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (wavFile, outputBufferSize);
        auto* const output = stream.get();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (output, format.sampleRate,
                                                                              (unsigned int) format.numChannels,
                                                                              format.bitsPerSample, {}, 0));
        if (writer == nullptr)
            return Outcome::noWriter;

        stream.release(); // the writer owns it now

        if (output->failedToOpen())
            return Outcome::writeFailed;

        const WrittenWav expected { format.sampleRate, format.numChannels, format.bitsPerSample,
                                    samples.getNumFrames(), output->getPosition() };

        const bool written = writeAll (*writer, samples, format.floatingPoint);
        writer.reset(); // completes the header and closes the file

        return written && expected.isCompleteOnDisk (wavFile) ? Outcome::converted : Outcome::writeFailed;
    }
}

SampleFileConverter::SampleFileConverter()
    : flacFormatName (juce::FlacAudioFormat().getFormatName())
{
    formats.registerBasicFormats();
}

SampleFileConverter::Outcome SampleFileConverter::convert (const juce::File& source, const juce::File& wavFile)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (reader == nullptr || ! fitsInOneBuffer (*reader))
        return Outcome::unreadable;

    const SourceFormat format { reader->sampleRate, (int) reader->numChannels,
                                (int) reader->bitsPerSample, reader->usesFloatingPointData };

    if (! wavHoldsExactly (format))
        return Outcome::noWriter;

    if (! samples.allocate (format.numChannels, (int) reader->lengthInSamples))
        return Outcome::unreadable;

    if (! samples.readFrom (*reader))
        return Outcome::damaged;

    const bool isFlac = reader->getFormatName() == flacFormatName;
    reader.reset(); // the decoder's own buffers are not needed for writing

    if (isFlac && FlacSignature::check (source, samples.getChannels(), format.numChannels,
                                        samples.getNumFrames(), format.bitsPerSample) == FlacSignature::Verdict::mismatch)
        return Outcome::damaged;

    return writeWav (samples, format, wavFile);
}
