#include "ConversionProgress.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
    /** Fixed notation with one decimal, halfway cases to the even digit as the C library does.
        Printed through a stream of its own in the classic locale: the framework's String from a
        float takes its decimal point from the process's global C++ locale.
    */
    juce::String withOneDecimal (float value)
    {
        std::ostringstream text;
        text.imbue (std::locale::classic());
        text << std::fixed << std::setprecision (1) << (double) value;
        return text.str();
    }
}

juce::String conversionPercentage (int position, int fileCount)
{
    if (fileCount <= 0)
        return withOneDecimal (0.0f);

    return withOneDecimal ((float) ((double) position / (double) fileCount * 100.0));
}
