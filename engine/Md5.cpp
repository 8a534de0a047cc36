/*
 * Computes MD5 incrementally. update gathers input into 64-byte blocks, holding any partial block
 * in pending, and processBlock mixes each block into the four state words. finish appends the
 * marker byte, zero padding and the bit length through update itself, so the last block goes
 * through the same path. It then reads the digest out of state, least significant byte of each
 * word first.
 */
#include "Md5.h"

#include <cstring>

namespace
{
    // The per-step constants: the integer part of |sin (i + 1)| * 2^32.
    constexpr std::array<juce::uint32, 64> sines {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };

    constexpr juce::uint32 rotateLeft (juce::uint32 x, int bits) noexcept
    {
        // The rounds only pass shifts from 4 to 23, so neither shift here is ever 0 or 32.
        return (x << bits) | (x >> (32 - bits));
    }

    /** One round of 16 steps, written out four at a time so that the words rotate through the
        variables without moves, and the compiler can unroll it whole.
    */
    template <size_t first, int s0, int s1, int s2, int s3, typename Mix, typename WordIndex>
    void runRound (juce::uint32& a, juce::uint32& b, juce::uint32& c, juce::uint32& d,
                   const juce::uint32* words, Mix mix, WordIndex wordIndex) noexcept
    {
        // The step index i runs over all 64 steps, so it also picks each step's constant. Each
        // call of the four lines moves the roles a, d, c, b along, with the mix arguments rotated
        // to match.
        for (auto i = first; i < first + 16; i += 4)
        {
            a = b + rotateLeft (a + mix (b, c, d) + words[wordIndex (i)]     + sines[i],     s0);
            d = a + rotateLeft (d + mix (a, b, c) + words[wordIndex (i + 1)] + sines[i + 1], s1);
            c = d + rotateLeft (c + mix (d, a, b) + words[wordIndex (i + 2)] + sines[i + 2], s2);
            b = c + rotateLeft (b + mix (c, d, a) + words[wordIndex (i + 3)] + sines[i + 3], s3);
        }
    }
}

void Md5::update (const void* data, size_t numBytes) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    // Counted before any buffering, since finish needs the length of everything passed in, padding
    // excluded.
    totalBytes += numBytes;

    if (numPending > 0)
    {
        const auto toCopy = juce::jmin (numBytes, pending.size() - numPending);
        std::memcpy (pending.data() + numPending, bytes, toCopy);
        numPending += toCopy;
        bytes += toCopy;
        numBytes -= toCopy;

        // Still not a full block: everything given has been buffered.
        if (numPending < pending.size())
            return;

        processBlock (pending.data());
        numPending = 0;
    }

    // Whole blocks are hashed straight from the caller's bytes, without copying.
    for (; numBytes >= pending.size(); bytes += pending.size(), numBytes -= pending.size())
        processBlock (bytes);

    // At most 63 bytes remain, and they wait for the next call or for finish.
    std::memcpy (pending.data(), bytes, numBytes);
    numPending = numBytes;
}

Md5::Digest Md5::finish() noexcept
{
    // Taken before the padding, because each padding update also adds to totalBytes.
    const auto lengthInBits = totalBytes * 8;

    const juce::uint8 marker = 0x80;
    update (&marker, 1);

    const std::array<juce::uint8, 64> zeros {};
    // Pads with zeros until 56 bytes are pending. With 2 pending, (64 + 56 - 2) % 64 gives 54.
    // With 57 pending, it gives 63, which completes that block and leaves 56 in the next.
    update (zeros.data(), (pending.size() + 56 - numPending) % pending.size());

    std::array<juce::uint8, 8> length {};

    for (size_t i = 0; i < length.size(); ++i)
        length[i] = (juce::uint8) (lengthInBits >> (8 * i));

    update (length.data(), length.size());
    // The 8 length bytes fill the block exactly, so nothing is left over.
    jassert (numPending == 0);

    Digest digest {};

    // Byte i comes from word i / 4, lowest byte first: bytes 0 to 3 come from state[0].
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = (juce::uint8) (state[i / 4] >> (8 * (i % 4)));

    return digest;
}

void Md5::processBlock (const juce::uint8* block) noexcept
{
    std::array<juce::uint32, 16> words {};

    // The block is read as sixteen little-endian words, whatever the host's byte order.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = juce::ByteOrder::littleEndianInt (block + 4 * i);

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    using Word = juce::uint32;

    runRound<0,  7, 12, 17, 22> (a, b, c, d, words.data(),
              [] (Word x, Word y, Word z) { return (x & y) | (~x & z); }, [] (size_t i) { return i; });
    // From step 16, the word index runs 1, 6, 11 and so on: (5 * 16 + 1) % 16 is 1.
    runRound<16, 5,  9, 14, 20> (a, b, c, d, words.data(),
              [] (Word x, Word y, Word z) { return (x & z) | (y & ~z); }, [] (size_t i) { return (5 * i + 1) % 16; });
    runRound<32, 4, 11, 16, 23> (a, b, c, d, words.data(),
              [] (Word x, Word y, Word z) { return x ^ y ^ z; },         [] (size_t i) { return (3 * i + 5) % 16; });
    runRound<48, 6, 10, 15, 21> (a, b, c, d, words.data(),
              [] (Word x, Word y, Word z) { return y ^ (x | ~z); },      [] (size_t i) { return (7 * i) % 16; });

    // The block's result is added to the state rather than replacing it, which chains each block
    // to every block before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
