#pragma once

#include <juce_core/juce_core.h>

/** Checks a FLAC file's decoded samples against the MD5 signature that its encoder stored in
    the stream information block.

    The framework's FLAC reader answers success even for a truncated or corrupted stream and
    fills what it could not decode with silence; the signature is what tells such a file apart.
*/
namespace FlacSignature
{
    enum class Verdict
    {
        matches,    // the samples are the ones the encoder was given
        absent,     // the stream carries no signature (all zeros), so nothing can be told
        mismatch    // damaged: the samples, or the stream information itself, disagree
    };

    /** The channels hold the file's samples as the framework's reader gives them: 32-bit
        integers, left-justified. The signature covers them interleaved, each sample in as
        many little-endian bytes as its bit depth needs.
    */
    Verdict check (const juce::File& flacFile,
                   const int* const* channels, int numChannels,
                   juce::int64 numFrames, int bitsPerSample);
}
