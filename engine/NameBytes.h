#pragma once

#include <juce_core/juce_core.h>

/** The one rule for a name that arrives as bytes, an archive entry's name or a line of the
    conversion list, checked before any juce::String or juce::File is made of it: the bytes must
    be valid UTF-8, hold no NUL and not be empty.

    In a string made of bytes that are not UTF-8, the framework's character positions no longer
    match its bytes: File::getParentDirectory then cuts in the wrong place, so File::isAChildOf
    recurses until the stack overflows (or loops for good where "//" follows), and the extension
    is cut short. A NUL ends the path that the system sees, so "a\0b" would name "a".
*/
namespace NameBytes
{
    enum class Verdict
    {
        valid,
        empty,
        holdsNul,
        notUtf8    // overlong forms, surrogates, code points above U+10FFFF, cut or stray sequences
    };

    Verdict check (const char* bytes, size_t size);

    /** The bytes as the log shows a refused name: valid UTF-8 as it stands, every other byte and
        NUL as \xHH (two upper-case hex digits), and a backslash as \\, so that the text reads back
        to exactly the bytes.
    */
    juce::String escaped (const char* bytes, size_t size);

    /** A name as read: the text of a valid name; for any other, its bytes escaped for the log. */
    struct Checked
    {
        Verdict verdict = Verdict::empty;
        juce::String text;
    };

    Checked read (const char* bytes, size_t size);
}
