#include "WrittenWav.h"

bool WrittenWav::isCompleteOnDisk (const juce::File& wavFile) const
{
    const auto dataSize = numFrames * numChannels * (bitsPerSample / 8);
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
        && juce::roundToInt (reader->sampleRate) == juce::roundToInt (sampleRate)
        && (int) reader->numChannels == numChannels
        && (int) reader->bitsPerSample == bitsPerSample
        && reader->lengthInSamples == numFrames;
}
