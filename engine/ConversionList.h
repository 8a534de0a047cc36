#pragma once

#include "NameBytes.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <vector>

/** The conversion list "flacs.txt", read one line at a time and never held whole.

    A line ends at a line feed, a carriage return, a carriage return followed by a line feed, or
    a NUL byte; the end of the file ends the last line, and a line end at the very end opens no
    further line. Lines are not trimmed: blanks belong to the path.

    What one line may cost is bounded: a line longer than any path the system accepts (PATH_MAX
    bytes, the terminating NUL included) cannot name a file, so only its first maxLineBytes are
    kept and the rest is read past in the buffer's chunks.

    Each line's bytes are judged by the name rule (NameBytes) before a string is made of them.
*/
class ConversionList final
{
public:
    static constexpr size_t maxLineBytes = PATH_MAX - 1;

    struct Line
    {
        juce::String text;       // its bytes as UTF-8, without its line end; escaped when they break the rule
        bool tooLong = false;    // the text holds only the line's first maxLineBytes
        NameBytes::Verdict verdict = NameBytes::Verdict::valid;   // the name rule's verdict on the kept bytes
    };

    explicit ConversionList (const juce::File& listFile);

    /** False when the list is missing, is a folder, or could not be opened. */
    bool openedOk() const noexcept;

    bool hasMoreLines();

    Line readNextLine();

private:
    /** True when the buffer holds unread bytes, reading the next chunk if it had none. */
    bool fillBuffer();

    std::unique_ptr<juce::FileInputStream> stream;
    std::vector<char> buffer;
    size_t bufferPosition = 0, bufferEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConversionList)
};
