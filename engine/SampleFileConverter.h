#pragma once

#include "DecodedSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Turns one audio file into a WAV file with the same sample rate, channel count and bits per
    sample, exactly: the samples travel as the framework's 32-bit integers from one reader,
    through one buffer holding the whole file, into one writer.

    The source is only read here; the WAV file is complete, closed and checked on disk before
    convert answers converted. One converter serves a whole conversion run, on one thread.
*/
class SampleFileConverter final
{
public:
    enum class Outcome
    {
        converted,    // the WAV file holds every sample; the source may go
        unreadable,   // no registered format reads the source, or it cannot be held in memory
        damaged,      // decoding failed, or the samples disagree with the source's signature
        noWriter,     // the WAV format cannot hold the source's samples exactly
        writeFailed   // the WAV file could not be created, written or completed
    };

    SampleFileConverter();

    /** Reads the source whole and writes wavFile in place of any file of that name. */
    Outcome convert (const juce::File& source, const juce::File& wavFile);

private:
    juce::AudioFormatManager formats;
    const juce::String flacFormatName;
    DecodedSamples samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFileConverter)
};
