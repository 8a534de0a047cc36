#include "ConversionList.h"
#include "TemporaryFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray linesOf (const juce::File& listFile)
    {
        ConversionList list (listFile);
        juce::StringArray lines;

        while (list.hasMoreLines())
            lines.add (list.readNextLine());

        return lines;
    }
}

TEST (ConversionList, EveryLineEndFormEndsALine)
{
    struct Case { const char* name; std::string bytes; juce::StringArray lines; };

    const std::vector<Case> cases {
        { "empty file",                     "",                               {} },
        { "one line, no end",               "a.flac",                         { "a.flac" } },
        { "line feeds",                     "a.flac\nb.flac",                 { "a.flac", "b.flac" } },
        { "line feed at the end",           "a.flac\nb.flac\n",               { "a.flac", "b.flac" } },
        { "carriage return + line feed",    "a.flac\r\nb.flac\r\n",           { "a.flac", "b.flac" } },
        { "carriage returns",               "a.flac\rb.flac\r",               { "a.flac", "b.flac" } },
        { "NUL bytes",                      std::string ("a.flac\0b.flac\0", 14), { "a.flac", "b.flac" } },
        { "two line feeds: an empty line",  "a.flac\n\nb.flac",               { "a.flac", "", "b.flac" } },
        { "line feed, carriage return",     "a.flac\n\rb.flac",               { "a.flac", "", "b.flac" } },
        { "NUL after a line end",           std::string ("a.flac\n\0b.flac", 14), { "a.flac", "", "b.flac" } },
        { "blanks and tabs kept",           " a b.flac\t\n",                  { " a b.flac\t" } },
        { "UTF-8 as it stands",             "d\xc3\xa9j\xc3\xa0.flac\n",      { juce::String::fromUTF8 ("d\xc3\xa9j\xc3\xa0.flac") } },
    };

    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeBytes (listFile, c.bytes));
        EXPECT_EQ (linesOf (listFile).joinIntoString ("|"), c.lines.joinIntoString ("|"));
    }
}

TEST (ConversionList, AMissingListOrAFolderDoesNotOpen)
{
    const TemporaryFolder folder;

    EXPECT_FALSE (ConversionList (folder.getFile().getChildFile ("flacs.txt")).openedOk());
    EXPECT_FALSE (ConversionList (folder.getFile()).openedOk());
    EXPECT_FALSE (ConversionList (folder.getFile()).hasMoreLines());
}

TEST (ConversionList, ALongListIsReadWholeAcrossTheReadBuffer)
{
    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");
    juce::StringArray expected;

    for (int i = 0; i < 5000; ++i)
        expected.add ("samples/folder " + juce::String (i) + "/sample " + juce::String (i) + ".flac");

    ASSERT_TRUE (listFile.replaceWithText (expected.joinIntoString ("\r\n") + "\r\n"));
    EXPECT_EQ (linesOf (listFile), expected);
}
