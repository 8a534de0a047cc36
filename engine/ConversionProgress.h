#pragma once

#include <juce_core/juce_core.h>

/** The percentage shown in a conversion progress line: how many of the library's fileCount
    files come before the one at this list position, with one decimal.

    The quotient is taken in double precision and then rounded to a float before it is
    printed, which decides the halfway cases: 1 of 16 prints "6.2", 23 of 80 "28.8".
    An unknown library size (fileCount 0 or less) prints "0.0" rather than "nan" or "inf".
*/
juce::String conversionPercentage (int position, int fileCount);
