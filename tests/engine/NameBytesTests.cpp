/*
 * Checks that NameBytes::check and NameBytes::read give the same verdict for each row of
 * nameByteCases. read must return a valid name byte for byte, and a refused one in the row's
 * escaped form.
 */
#include "NameBytes.h"

#include "NameByteCases.h"

#include <gtest/gtest.h>

TEST (NameBytes, ANameIsValidUtf8WithoutNulAndNotEmptyAndARefusedOneIsShownByteForByte)
{
    for (const auto& c : nameByteCases())
    {
        SCOPED_TRACE (c.what);
        const auto name = NameBytes::read (c.bytes.data(), c.bytes.size());

        EXPECT_EQ (NameBytes::check (c.bytes.data(), c.bytes.size()), c.verdict);
        EXPECT_EQ (name.verdict, c.verdict);

        if (c.verdict == NameBytes::Verdict::valid)
            EXPECT_EQ (name.text.toStdString(), c.bytes);
        else
            EXPECT_EQ (name.text, juce::String (c.escaped));
    }
}

TEST (NameBytes, TheFrameworksOwnCheckAcceptsOverlongFormsAndSurrogates)
{
    // Why the rule is not the framework's CharPointer_UTF8::isValidString.
    for (const auto* bytes : { "samples\xC0\xAFkick.flac", "samples/\xED\xA0\x80.flac" })
    {
        // Both byte strings pass the framework's check yet fail NameBytes::check, which is what
        // sets the two rules apart.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes))) << bytes;
        EXPECT_EQ (NameBytes::check (bytes, std::strlen (bytes)), NameBytes::Verdict::notUtf8) << bytes;
    }
}
