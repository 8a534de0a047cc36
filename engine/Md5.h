#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** An MD5 digest computed piece by piece, for checking a decoded stream against the signature
    that its encoder stored, without holding the stream's bytes in one block.
*/
class Md5 final
{
public:
    using Digest = std::array<juce::uint8, 16>;

    Md5() = default;

    void update (const void* data, size_t numBytes) noexcept;

    /** Pads the message, and answers the digest; the object is spent after this. */
    Digest finish() noexcept;

private:
    void processBlock (const juce::uint8* block) noexcept;

    std::array<juce::uint32, 4> state { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u };
    std::array<juce::uint8, 64> pending {};
    size_t numPending = 0;
    juce::uint64 totalBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Md5)
};
