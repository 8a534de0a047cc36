#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Whether a WAV file, once its writer is gone and the file closed, holds on disk all that the
    writer was given.

    The writer answers success for data still in its stream's buffer, and nothing reports a
    failure of the final flush or of the header's last rewrite; a full disk can leave a short
    file whose header claims every frame. So the file is measured and its header read back.
*/
struct WrittenWav
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    juce::int64 numFrames = 0;
    juce::int64 headerSize = 0;    // the stream position after the writer wrote its header

    bool isCompleteOnDisk (const juce::File& wavFile) const;
};
