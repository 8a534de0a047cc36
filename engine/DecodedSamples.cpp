/*
 * Lays the channels end to end in one block that only grows: allocate points channel i at i times
 * numFrames, readFrom fills them, and channelsFrom offsets each pointer by a frame.
 */
#include "DecodedSamples.h"

bool DecodedSamples::allocate (int numChannelsToHold, int numFramesToHold)
{
    jassert (numChannelsToHold > 0 && numFramesToHold >= 0);

    // Never zero, so an empty file still gets a block; 2 channels of 1000 frames need 2000
    // samples.
    const auto numSamples = juce::jmax ((size_t) 1, (size_t) numChannelsToHold * (size_t) numFramesToHold);

    if (numSamples > capacity)
    {
        block.free(); // never hold the old block and the new one at once
        block.malloc (numSamples);
        capacity = block != nullptr ? numSamples : 0;

        if (block == nullptr)
            return false;
    }

    numFrames = numFramesToHold;
    channels.resize ((size_t) numChannelsToHold);

    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = block.get() + i * (size_t) numFrames;

    return true;
}

bool DecodedSamples::readFrom (juce::AudioFormatReader& reader)
{
    return numFrames == 0
        || reader.read (channels.data(), getNumChannels(), 0, numFrames, false);
}

std::vector<const int*>& DecodedSamples::channelsFrom (int frame)
{
    slice.clear();

    for (auto* channel : channels)
        slice.push_back (channel + frame);

    slice.push_back (nullptr);
    return slice;
}
