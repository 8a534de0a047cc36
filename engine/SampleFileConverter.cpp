#include "SampleFileConverter.h"
#include "CheckedFlacDecoder.h"

#include <functional>
#include <iterator>
#include <vector>

namespace
{
    using Outcome = SampleFileConverter::Outcome;
    using Result = SampleFileConverter::Result;

    constexpr int outputBufferSize = 16384;

    // The framework's readers decode into a block of this many frames at a time, so that memory
    // does not grow with the file.
    constexpr int framesPerSlice = 65536;

    /** The sample format of the source, which the WAV file keeps. */
    struct SourceFormat
    {
        double sampleRate;
        int numChannels;
        SampleFormat samples;
        juce::AudioChannelSet layout;   // empty: the WAV format's usual layout for the channel count
    };

    /** The speakers that FLAC assigns to each channel count, as the WAV format's channel masks
        name them: mono, stereo, then L R C, quadraphonic, 5.0, 5.1, 6.1 and 7.1 with side
        surrounds.
    */
    juce::AudioChannelSet flacChannelLayout (int numChannels)
    {
        constexpr int masks[] { 0x4, 0x3, 0x7, 0x33, 0x607, 0x60f, 0x70f, 0x63f };

        return numChannels >= 1 && numChannels <= (int) std::size (masks)
                   ? juce::AudioChannelSet::fromWaveChannelMask (masks[numChannels - 1])
                   : juce::AudioChannelSet::discreteChannels (numChannels);
    }

    /** Which of the framework's readers this is, by the name it shares with its format. */
    SampleDecoder decoderOf (const juce::AudioFormatReader& reader)
    {
        const auto name = reader.getFormatName();

        if (name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName())
            return SampleDecoder::frameworkPcm;

        if (name == juce::OggVorbisAudioFormat().getFormatName())
            return SampleDecoder::frameworkVorbis;

        return SampleDecoder::other;
    }

    /** One WAV file being written: any old file of its name deleted, the samples written a slice
        at a time, then closed and measured on disk.
    */
    class WavOutput final
    {
    public:
        WavOutput (const juce::File& fileToWrite, const SourceFormat& sourceFormat, SampleFormat carryingFormat)
            : wavFile (fileToWrite), format (sourceFormat), wavSamples (carryingFormat)
        {
            wavFile.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (wavFile, outputBufferSize);

            juce::WavAudioFormat wav;
            writer.reset (format.layout.size() == 0
                              ? wav.createWriterFor (stream.get(), format.sampleRate, (unsigned int) format.numChannels,
                                                     wavSamples.bitsPerSample, {}, 0)
                              : wav.createWriterFor (stream.get(), format.sampleRate, format.layout,
                                                     wavSamples.bitsPerSample, {}, 0));

            // The carried formats and FLAC's layouts are all ones the writer takes; this guards
            // only against a writer that could not be made at all.
            if (writer == nullptr)
            {
                stream.reset();
                wavFile.deleteFile(); // no empty file stands for a conversion
                return;
            }

            output = stream.release(); // the writer owns it now
            headerSize = output->getPosition();
        }

        /** converted when the writing may begin; otherwise why it cannot. */
        Outcome openingOutcome() const
        {
            return writer == nullptr || output->failedToOpen() ? Outcome::writeFailed : Outcome::converted;
        }

        bool write (const int* const* channels, int numFrames)
        {
            numFramesWritten += numFrames;

            // Float words go through the writer's float path, which converts them when the WAV
            // file holds integers; integer words pass unchanged.
            return format.samples.floatingPoint
                ? writer->writeFromFloatArrays (reinterpret_cast<const float* const*> (channels), format.numChannels, numFrames)
                : writer->write (const_cast<const int**> (channels), numFrames);
        }

        /** Releases the writer, which completes the header and closes the file, then checks the
            file on disk.
        */
        bool complete()
        {
            writer.reset();
            return isCompleteOnDisk();
        }

        /** Removes the file: its source turned out damaged, and it must not stand as its conversion. */
        void discard()
        {
            writer.reset();
            wavFile.deleteFile();
        }

    private:
        // The writer answers success for data still in its stream's buffer, and nothing reports a
        // failure of the final flush or of the header's last rewrite; a full disk can leave a short
        // file whose header claims every frame. So the file is measured and its header read back.
        bool isCompleteOnDisk() const
        {
            const auto dataSize = numFramesWritten * format.numChannels * (wavSamples.bitsPerSample / 8);
            const auto padding = dataSize & 1; // the data chunk is padded to an even length

            if (wavFile.getSize() != headerSize + dataSize + padding)
                return false;

            auto stream = wavFile.createInputStream();

            if (stream == nullptr)
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

            // The header holds the rate as a whole number.
            return reader != nullptr
                && juce::roundToInt (reader->sampleRate) == juce::roundToInt (format.sampleRate)
                && (int) reader->numChannels == format.numChannels
                && (int) reader->bitsPerSample == wavSamples.bitsPerSample
                && reader->usesFloatingPointData == wavSamples.floatingPoint
                && reader->lengthInSamples == numFramesWritten;
        }

        const juce::File wavFile;
        const SourceFormat format;
        const SampleFormat wavSamples;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        juce::FileOutputStream* output = nullptr;   // owned by the writer
        juce::int64 headerSize = 0;                  // the stream position after the writer wrote its header
        juce::int64 numFramesWritten = 0;

        JUCE_DECLARE_NON_COPYABLE (WavOutput)
    };

    /** Hands every frame of a FLAC stream to the WAV file; a damaged stream's file is removed. */
    Outcome decodeInto (CheckedFlacDecoder& decoder, WavOutput& output)
    {
        const auto verdict = decoder.decode ([&output] (const int* const* channels, int numFrames)
                                             {
                                                 return output.write (channels, numFrames);
                                             });

        if (verdict == CheckedFlacDecoder::Verdict::damaged)
        {
            output.discard();
            return Outcome::damaged;
        }

        return verdict == CheckedFlacDecoder::Verdict::clean && output.complete() ? Outcome::converted
                                                                                  : Outcome::writeFailed;
    }

    /** Reads a framework reader's samples into the WAV file a slice at a time. */
    Outcome readInto (juce::AudioFormatReader& reader, int numChannels, WavOutput& output)
    {
        std::vector<int> block ((size_t) numChannels * framesPerSlice);
        std::vector<int*> channels;

        for (int channel = 0; channel < numChannels; ++channel)
            channels.push_back (block.data() + (size_t) channel * framesPerSlice);

        channels.push_back (nullptr);

        for (juce::int64 start = 0; start < reader.lengthInSamples; start += framesPerSlice)
        {
            const auto count = (int) juce::jmin ((juce::int64) framesPerSlice, reader.lengthInSamples - start);

            if (! reader.read (channels.data(), numChannels, start, count, false))
            {
                output.discard();
                return Outcome::damaged;
            }

            if (! output.write (channels.data(), count))
                return Outcome::writeFailed;
        }

        return output.complete() ? Outcome::converted : Outcome::writeFailed;
    }

    /** Writes the WAV file in the format that carries the source's samples, through a decoding
        step that answers how it ended; a source whose samples no WAV format carries is refused
        before anything at the WAV file's name is touched.
    */
    Result convertCarried (SampleDecoder decoder, const SourceFormat& format, const juce::File& wavFile,
                           const std::function<Outcome (WavOutput&)>& transfer)
    {
        const auto wavSamples = WavSampleFormat::carrying (decoder, format.samples);

        if (! wavSamples.has_value())
            return { Outcome::samplesNotCarried, format.samples };

        WavOutput output (wavFile, format, *wavSamples);

        if (const auto opened = output.openingOutcome(); opened != Outcome::converted)
            return { opened, format.samples };

        return { transfer (output), format.samples };
    }
}

SampleFileConverter::SampleFileConverter()
{
    formats.registerBasicFormats();
}

SampleFileConverter::Result SampleFileConverter::convert (const juce::File& source, const juce::File& wavFile)
{
    return flacFormat.canHandleFile (source) ? convertFlac (source, wavFile)
                                             : convertWithFrameworkReader (source, wavFile);
}

SampleFileConverter::Result SampleFileConverter::convertFlac (const juce::File& source, const juce::File& wavFile)
{
    CheckedFlacDecoder decoder (source);

    if (! decoder.isReadable())
        return { Outcome::unreadable, {} };

    const auto& stream = decoder.getFormat();
    const SourceFormat format { stream.sampleRate, stream.numChannels, { stream.bitsPerSample, false },
                                flacChannelLayout (stream.numChannels) };

    return convertCarried (SampleDecoder::checkedFlac, format, wavFile,
                           [&decoder] (WavOutput& output) { return decodeInto (decoder, output); });
}

SampleFileConverter::Result SampleFileConverter::convertWithFrameworkReader (const juce::File& source, const juce::File& wavFile)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return { Outcome::unreadable, {} };

    const SourceFormat format { reader->sampleRate, (int) reader->numChannels,
                                { (int) reader->bitsPerSample, reader->usesFloatingPointData }, {} };

    return convertCarried (decoderOf (*reader), format, wavFile,
                           [&reader, &format] (WavOutput& output) { return readInto (*reader, format.numChannels, output); });
}
