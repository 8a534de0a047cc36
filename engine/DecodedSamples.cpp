#include "DecodedSamples.h"

bool DecodedSamples::allocate (int numChannelsToHold, int numFramesToHold)
{
    jassert (numChannelsToHold > 0 && numFramesToHold >= 0);

    const auto numSamples = (size_t) numChannelsToHold * (size_t) numFramesToHold;
    block.malloc (juce::jmax ((size_t) 1, numSamples));

    if (block == nullptr)
        return false;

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
