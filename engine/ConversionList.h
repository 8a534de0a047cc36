#pragma once

#include <juce_core/juce_core.h>

/** The conversion list "flacs.txt", read one line at a time and never held whole.

    A line ends at a line feed, a carriage return, a carriage return followed by a line feed, or
    a NUL byte; the end of the file ends the last line, and a line end at the very end opens no
    further line. Lines are not trimmed: blanks belong to the path.
*/
class ConversionList final
{
public:
    explicit ConversionList (const juce::File& listFile);

    /** False when the list is missing, is a folder, or could not be opened. */
    bool openedOk() const noexcept;

    bool hasMoreLines() const;

    /** The next line, its bytes taken as UTF-8 as they stand, without its line end. */
    juce::String readNextLine();

private:
    std::unique_ptr<juce::InputStream> stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConversionList)
};
