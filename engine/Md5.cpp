#include "Md5.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr std::array<int, 64> shifts {
        7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
        5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20,
        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };

    /** The per-step constants: the integer part of |sin (i + 1)| * 2^32. */
    const std::array<juce::uint32, 64>& sineTable()
    {
        static const auto table = []
        {
            std::array<juce::uint32, 64> t {};

            for (size_t i = 0; i < t.size(); ++i)
                t[i] = (juce::uint32) (std::floor (std::abs (std::sin ((double) i + 1.0)) * 4294967296.0));

            return t;
        }();

        return table;
    }

    juce::uint32 rotateLeft (juce::uint32 x, int bits) noexcept
    {
        return (x << bits) | (x >> (32 - bits));
    }
}

void Md5::update (const void* data, size_t numBytes) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    totalBytes += numBytes;

    if (numPending > 0)
    {
        const auto toCopy = juce::jmin (numBytes, pending.size() - numPending);
        std::memcpy (pending.data() + numPending, bytes, toCopy);
        numPending += toCopy;
        bytes += toCopy;
        numBytes -= toCopy;

        if (numPending < pending.size())
            return;

        processBlock (pending.data());
        numPending = 0;
    }

    for (; numBytes >= pending.size(); bytes += pending.size(), numBytes -= pending.size())
        processBlock (bytes);

    std::memcpy (pending.data(), bytes, numBytes);
    numPending = numBytes;
}

Md5::Digest Md5::finish() noexcept
{
    const auto lengthInBits = totalBytes * 8;

    const juce::uint8 marker = 0x80;
    update (&marker, 1);

    const std::array<juce::uint8, 64> zeros {};
    update (zeros.data(), (pending.size() + 56 - numPending) % pending.size());

    std::array<juce::uint8, 8> length {};

    for (size_t i = 0; i < length.size(); ++i)
        length[i] = (juce::uint8) (lengthInBits >> (8 * i));

    update (length.data(), length.size());
    jassert (numPending == 0);

    Digest digest {};

    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = (juce::uint8) (state[i / 4] >> (8 * (i % 4)));

    return digest;
}

void Md5::processBlock (const juce::uint8* block) noexcept
{
    std::array<juce::uint32, 16> words {};

    for (size_t i = 0; i < words.size(); ++i)
        words[i] = juce::ByteOrder::littleEndianInt (block + 4 * i);

    const auto& sines = sineTable();
    auto a = state[0], b = state[1], c = state[2], d = state[3];

    for (size_t i = 0; i < 64; ++i)
    {
        juce::uint32 f;
        size_t word;

        if (i < 16)      { f = (b & c) | (~b & d); word = i; }
        else if (i < 32) { f = (d & b) | (~d & c); word = (5 * i + 1) % 16; }
        else if (i < 48) { f = b ^ c ^ d;          word = (3 * i + 5) % 16; }
        else             { f = c ^ (b | ~d);       word = (7 * i) % 16; }

        f += a + sines[i] + words[word];
        a = d;
        d = c;
        c = b;
        b += rotateLeft (f, shifts[i]);
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
