#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Writes the loud test signal that the benchmarks encode to FLAC: noise under a few partials,
    peaking just below full scale, so that every bit of every sample carries information and the
    decoder gets no easy frames.
*/
struct MaterialRecipe
{
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int bitsPerSample = 24;
    int channels = 2;
    int seed = 1;
};

class MaterialWriter final
{
public:
    /** Answers false when the file cannot be written. */
    static bool writeWav (const juce::File& target, const MaterialRecipe& recipe);

private:
    static void fillLoudSignal (juce::AudioBuffer<float>& buffer, int64_t firstSample, const MaterialRecipe& recipe, juce::Random& noise);
};
