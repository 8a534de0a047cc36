#include "ConversionProgress.h"

#include <gtest/gtest.h>

TEST (ConversionProgress, PercentageOfTheFilesDoneBeforeThisOne)
{
    struct Case { int position; int fileCount; const char* text; };

    const Case cases[] {
        { 0,  3,  "0.0" },
        { 1,  3,  "33.3" },
        { 2,  3,  "66.7" },
        { 1,  16, "6.2" },    // 6.25 exactly: halfway goes to the even digit
        { 23, 80, "28.8" },   // 28.749999999999996 as a double, 28.75 as a float
        { 49, 80, "61.2" },   // 61.25000000000001 as a double, 61.25 as a float
        { 5,  80, "6.2" },
        { 80, 80, "100.0" },
        { 81, 80, "101.2" },  // a list longer than the library goes past 100
    };

    for (const auto& c : cases)
        EXPECT_EQ (conversionPercentage (c.position, c.fileCount), c.text)
            << c.position << " of " << c.fileCount;
}

TEST (ConversionProgress, AnUnknownLibrarySizeShowsZero)
{
    for (const auto position : { 0, 1, 57 })
    {
        EXPECT_EQ (conversionPercentage (position, 0), "0.0");
        EXPECT_EQ (conversionPercentage (position, -4), "0.0");
    }
}

TEST (ConversionProgress, TheTextIgnoresTheUsersLocale)
{
    const auto* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";

    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale (LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    EXPECT_EQ (conversionPercentage (1, 3), "33.3");
    std::setlocale (LC_ALL, saved.c_str());
}
