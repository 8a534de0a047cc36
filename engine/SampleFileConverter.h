#pragma once

#include "WavSampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Turns one audio file into a WAV file with the same sample rate and channel count, exactly:
    depths that are not whole bytes (12 or 20 bits) go into the next larger WAV sample size
    (16 or 24 bits) with every sample moved to its top, as the reference decoder writes them, and
    a FLAC file's channels keep the speakers FLAC assigns them. The samples travel as the
    framework's 32-bit integers, a slice at a time, from the decoder into one writer, so memory
    follows the file's real length.

    FLAC files are decoded by CheckedFlacDecoder, which trusts a stream only once every check
    passed; other formats by the framework's readers. Which sources are carried, and in what WAV
    sample format, is WavSampleFormat's rule, asked before anything at the WAV file's name is
    touched. The source is only read here; the WAV file is complete, closed and checked on disk
    before convert answers converted, and a WAV file written from a source found damaged is
    removed. One converter serves a whole conversion run, on one thread.
*/
class SampleFileConverter final
{
public:
    enum class Outcome
    {
        converted,           // the WAV file holds every sample; the source may go
        unreadable,          // no registered format reads the source
        damaged,             // decoding failed, or the stream disagrees with itself or its signature
        samplesNotCarried,   // no WAV sample format holds the source's samples exactly
        writeFailed          // the WAV file could not be created, written or completed
    };

    struct Result
    {
        Outcome outcome;
        SampleFormat source;   // the source's sample format, once a reader gave it
    };

    SampleFileConverter();

    /** Decodes the source and writes wavFile in place of any file of that name. A source whose
        samples are not carried leaves any file of that name as it was.
    */
    Result convert (const juce::File& source, const juce::File& wavFile);

private:
    Result convertFlac (const juce::File& source, const juce::File& wavFile);
    Result convertWithFrameworkReader (const juce::File& source, const juce::File& wavFile);

    juce::AudioFormatManager formats;
    juce::FlacAudioFormat flacFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleFileConverter)
};
