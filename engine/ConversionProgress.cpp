#include "ConversionProgress.h"

juce::String conversionPercentage (int position, int fileCount)
{
    if (fileCount <= 0)
        return juce::String (0.0f, 1);

    const auto percentage = (float) ((double) position / (double) fileCount * 100.0);
    return juce::String (percentage, 1);
}
