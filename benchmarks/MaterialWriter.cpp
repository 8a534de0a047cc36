/*
 * Writes a WAV file block by block; fillLoudSignal computes each block from its absolute sample
 * position, keeping the partials continuous across blocks, while one seeded generator supplies the
 * noise for the whole file.
 */
#include "MaterialWriter.h"

namespace
{
    constexpr int blockSize = 65536;
    constexpr float noiseLevel = 0.35f;
    constexpr float partialLevel = 0.18f;
    constexpr int numPartials = 3;
}

bool MaterialWriter::writeWav (const juce::File& target, const MaterialRecipe& recipe)
{
    // Deleted first because a file output stream writes after any existing contents.
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);

    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), recipe.sampleRate,
                                                                          (unsigned int) recipe.channels,
                                                                          recipe.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    juce::Random noise (recipe.seed);
    juce::AudioBuffer<float> block (recipe.channels, blockSize);
    // At 10 s and 48 kHz this is 480000 samples: seven full blocks and a last one of 21248.
    const auto totalSamples = (int64_t) std::llround (recipe.seconds * recipe.sampleRate);

    for (int64_t done = 0; done < totalSamples; done += blockSize)
    {
        const auto count = (int) std::min<int64_t> (blockSize, totalSamples - done);
        fillLoudSignal (block, done, recipe, noise);

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    return true;
}

void MaterialWriter::fillLoudSignal (juce::AudioBuffer<float>& buffer, int64_t firstSample,
                                     const MaterialRecipe& recipe, juce::Random& noise)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto time = (double) (firstSample + i) / recipe.sampleRate;
            // Noise spans ±0.35 and the three partials add up to ±0.54, so a sample never exceeds
            // 0.89 in magnitude.
            auto value = noiseLevel * (2.0f * noise.nextFloat() - 1.0f);

            for (int partial = 1; partial <= numPartials; ++partial)
            {
                // Seed and channel detune the partials: seed 1 gives 111.1, 222.2 and 333.3 Hz on
                // channel 0, and 112.2 Hz upward on channel 1.
                const auto frequency = 110.0 * partial * (1.0 + 0.01 * (recipe.seed + channel));
                value += partialLevel * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * time);
            }

            samples[i] = value;
        }
    }
}
