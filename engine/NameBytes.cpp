#include "NameBytes.h"

#include <glib.h>

#include <cstring>

namespace NameBytes
{
// GLib's validator is the strict one: it refuses overlong forms, surrogates, code points above
// U+10FFFF, cut sequences and any NUL within the length. The framework's
// CharPointer_UTF8::isValidString would not do: it accepts overlong forms ("\xC0\xAF" for "/") and
// surrogates, and takes a NUL for the end of the text.
Verdict check (const char* bytes, size_t size)
{
    if (size == 0)
        return Verdict::empty;

    if (std::memchr (bytes, 0, size) != nullptr)
        return Verdict::holdsNul;

    return g_utf8_validate_len (bytes, size, nullptr) ? Verdict::valid : Verdict::notUtf8;
}

juce::String escaped (const char* bytes, size_t size)
{
    juce::String shown;
    const auto* end = bytes + size;

    for (const auto* run = bytes; run < end;)
    {
        const gchar* runEnd = nullptr;
        g_utf8_validate_len (run, (gsize) (end - run), &runEnd);
        shown += juce::String::fromUTF8 (run, (int) (runEnd - run)).replace ("\\", "\\\\");

        if (runEnd == end)
            break;

        shown += juce::String::formatted ("\\x%02X", (unsigned int) (unsigned char) *runEnd);
        run = runEnd + 1;
    }

    return shown;
}

Checked read (const char* bytes, size_t size)
{
    const auto verdict = check (bytes, size);

    if (verdict == Verdict::valid)
        return { verdict, juce::String::fromUTF8 (bytes, (int) size) };

    return { verdict, escaped (bytes, size) };
}
}
