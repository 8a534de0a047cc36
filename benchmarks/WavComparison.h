#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Checks that two WAV files hold the same audio, sample for sample: same rate, channel count,
    bit depth and length, and every integer sample equal. Headers may differ (one writer may use
    the extensible format where the other does not).
*/
class WavComparison final
{
public:
    /** Compares every ".wav" in `ours` with the file of the same name in `theirs`.
        Answers the number of files compared, or -1 (after printing why) at the first difference.
    */
    static int compareFolders (const juce::File& ours, const juce::File& theirs);

    /** Answers an empty string when the two files hold the same audio, else what differs. */
    static juce::String compareFiles (const juce::File& ours, const juce::File& theirs);
};
