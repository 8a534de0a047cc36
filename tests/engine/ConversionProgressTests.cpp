#include "ConversionProgress.h"

#include <gtest/gtest.h>

#include <locale>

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

TEST (ConversionProgress, TheTextKeepsItsPointWhateverTheProcessLocale)
{
    // A locale whose numbers use a decimal comma and group thousands, as many users' do.
    struct CommaDecimals final : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals()));

    EXPECT_EQ (conversionPercentage (1, 3), "33.3");
    EXPECT_EQ (conversionPercentage (12345, 10), "123450.0");

    std::locale::global (previous);
}
