/*
 * Compares WAV files through the framework's WAV reader: formats must match in rate, channels,
 * depth and length, then samples are read as integers, 65536 per channel at a time, and compared
 * bytewise, so header layout never matters; compareFolders does this for each file found
 * recursively, stopping at the first difference.
 */
#include "WavComparison.h"

namespace
{
    constexpr int blockSize = 65536;

    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes ownership of the stream, and true tells it to delete the stream even if
        // opening fails.
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }

    juce::String compareFormats (const juce::AudioFormatReader& a, const juce::AudioFormatReader& b)
    {
        // The first field that differs is named; an empty string means all four agree.
        if (a.sampleRate != b.sampleRate)         return "sample rate";
        if (a.numChannels != b.numChannels)       return "channel count";
        if (a.bitsPerSample != b.bitsPerSample)   return "bits per sample";
        if (a.lengthInSamples != b.lengthInSamples) return "length";
        return {};
    }

    juce::String compareSamples (juce::AudioFormatReader& a, juce::AudioFormatReader& b)
    {
        const auto channels = (int) a.numChannels;
        // One allocation per file holds all channels' blocks back to back; the pointer arrays
        // index into it.
        juce::HeapBlock<int> blockA ((size_t) channels * blockSize), blockB ((size_t) channels * blockSize);
        juce::HeapBlock<int*> pointersA ((size_t) channels), pointersB ((size_t) channels);

        for (int c = 0; c < channels; ++c)
        {
            pointersA[c] = blockA + c * blockSize;
            pointersB[c] = blockB + c * blockSize;
        }

        for (juce::int64 start = 0; start < a.lengthInSamples; start += blockSize)
        {
            const auto count = (int) juce::jmin<juce::int64> (blockSize, a.lengthInSamples - start);

            if (! a.read (pointersA, channels, start, count, false) || ! b.read (pointersB, channels, start, count, false))
                return "read failure";

            // The position reported is the start of the differing block, not the exact sample.
            for (int c = 0; c < channels; ++c)
                if (std::memcmp (pointersA[c], pointersB[c], (size_t) count * sizeof (int)) != 0)
                    return "samples differ in channel " + juce::String (c) + " after sample " + juce::String (start);
        }

        return {};
    }
}

juce::String WavComparison::compareFiles (const juce::File& ours, const juce::File& theirs)
{
    auto a = openWav (ours);
    auto b = openWav (theirs);

    if (a == nullptr || b == nullptr)
        return "not a readable WAV file";

    if (auto difference = compareFormats (*a, *b); difference.isNotEmpty())
        return difference;

    return compareSamples (*a, *b);
}

int WavComparison::compareFolders (const juce::File& ours, const juce::File& theirs)
{
    const auto files = ours.findChildFiles (juce::File::findFiles, true, "*.wav");

    for (const auto& file : files)
    {
        // The relative path carries subfolders across; a counterpart that is missing fails to open
        // and is reported as not a readable WAV file.
        const auto other = theirs.getChildFile (file.getRelativePathFrom (ours));
        const auto difference = compareFiles (file, other);

        if (difference.isNotEmpty())
        {
            std::cerr << file.getFullPathName() << " vs " << other.getFullPathName() << ": " << difference << std::endl;
            return -1;
        }
    }

    return files.size();
}
