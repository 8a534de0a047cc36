/*
 * Tests the streaming Md5 class. digestOf feeds a message through update in pieces of a chosen
 * size and prints the digest from finish as lowercase hex with no separators. Every split must
 * give the reference digest, or the same digest as one call over the whole message.
 */
#include "Md5.h"

#include <gtest/gtest.h>

namespace
{
    juce::String hexOf (const Md5::Digest& digest)
    {
        return juce::String::toHexString (digest.data(), (int) digest.size(), 0);
    }

    juce::String digestOf (const std::string& message, size_t pieceSize)
    {
        Md5 md5;

        // The last piece is shorter when the size does not divide the length. An empty message
        // makes no update call, so finish alone must give the empty message's digest.
        for (size_t start = 0; start < message.size(); start += pieceSize)
            md5.update (message.data() + start, std::min (pieceSize, message.size() - start));

        return hexOf (md5.finish());
    }
}

TEST (Md5, MatchesTheReferenceDigestsWhateverThePieces)
{
    struct Case { std::string message; const char* digest; };

    const std::vector<Case> cases {
        { "",                "d41d8cd98f00b204e9800998ecf8427e" },
        { "a",               "0cc175b9c0f1b6a831c399e269772661" },
        { "abc",             "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest",  "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };

    for (const auto& c : cases)
        for (const size_t pieceSize : { 1u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u })
            EXPECT_EQ (digestOf (c.message, pieceSize), c.digest) << '"' << c.message << "\" in pieces of " << pieceSize;
}

TEST (Md5, LongMessagesAgreeWhateverThePieces)
{
    std::string message (100000, '\0');
    // A fixed seed makes the same message every run, so a failure repeats.
    juce::Random random (7);

    for (auto& byte : message)
        byte = (char) random.nextInt (256);

    const auto whole = digestOf (message, message.size());

    // Sizes reach up to 65537, which leaves a second piece of 34463 bytes.
    for (const size_t pieceSize : { 1u, 7u, 64u, 4096u, 65537u })
        EXPECT_EQ (digestOf (message, pieceSize), whole) << pieceSize;
}
