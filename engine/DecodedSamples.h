#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** A whole decoded file in memory: one block of 32-bit words per channel, 4 bytes a sample.
    The words are the framework's left-justified integers, or floats for a reader that
    decodes to floating point (AudioFormatReader::usesFloatingPointData).

    The block is kept from one file to the next and only grows: touching fresh memory for
    every file costs more than the decoding itself on some systems.
*/
class DecodedSamples final
{
public:
    DecodedSamples() = default;

    /** Makes room for a file, without clearing it: the read fills every sample. False when
        memory is short.
    */
    bool allocate (int numChannels, int numFrames);

    /** Reads the reader's whole length; false when the reader reports a failure. */
    bool readFrom (juce::AudioFormatReader& reader);

    int getNumChannels() const noexcept   { return (int) channels.size(); }
    int getNumFrames() const noexcept     { return numFrames; }

    const int* const* getChannels() const noexcept { return channels.data(); }

    /** The channels from a frame on, for writing a slice: null-terminated as writers expect. */
    std::vector<const int*>& channelsFrom (int frame);

private:
    juce::HeapBlock<int> block;
    size_t capacity = 0;
    std::vector<int*> channels;
    std::vector<const int*> slice;
    int numFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedSamples)
};
