/*
 * Tests ConversionList, which reads a list file line by line through hasMoreLines and
 * readNextLine; each line carries its text, a too-long flag and a verdict on its bytes. Each test
 * writes exact bytes to a file in a TemporaryFolder, opens a fresh ConversionList on it and checks
 * the lines that come out. The cases cover how line ends split lines, how lines that are not UTF-8
 * are shown escaped, and that a missing file or a folder does not open. They also cover overlong
 * lines, which are cut to maxLineBytes while reading resumes at the next line, even under a
 * limited address space.
 */
#include "ConversionList.h"
#include "AddressSpaceLimit.h"
#include "NameByteCases.h"
#include "TemporaryFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // Reads until hasMoreLines turns false, and counts any too-long line as a failure, since every
    // list given here fits.
    juce::StringArray linesOf (const juce::File& listFile)
    {
        ConversionList list (listFile);
        juce::StringArray lines;

        while (list.hasMoreLines())
        {
            const auto line = list.readNextLine();
            EXPECT_FALSE (line.tooLong);
            lines.add (line.text);
        }

        return lines;
    }
}

TEST (ConversionList, EveryLineEndFormEndsALine)
{
    struct Case { const char* name; std::string bytes; juce::StringArray lines; };

    // CR, LF, CRLF and NUL each end a line. CRLF counts as one end, but LF followed by CR counts
    // as two and so gives an empty line. An end at the close of the file adds no empty last line.
    // The strings holding NUL are built with an explicit length of 14, because the literal would
    // otherwise stop at the first NUL.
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
        // Joining with "|" makes a failure show the lines side by side, empty lines included.
        EXPECT_EQ (linesOf (listFile).joinIntoString ("|"), c.lines.joinIntoString ("|"));
    }
}

TEST (ConversionList, EachLineIsJudgedOnItsBytesAndARefusedLineIsShownEscaped)
{
    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");

    for (const auto& c : nameByteCases())
    {
        // A NUL ends a line: what stands before and after it are two lines.
        if (c.verdict == NameBytes::Verdict::holdsNul)
            continue;

        SCOPED_TRACE (c.what);
        // The following line is appended to show that a refused line neither swallows the next one
        // nor taints its verdict.
        ASSERT_TRUE (writeBytes (listFile, c.bytes + "\nnext.flac\n"));
        ConversionList list (listFile);

        const auto line = list.readNextLine();
        EXPECT_EQ (line.verdict, c.verdict);
        // Only lines that are not UTF-8 come back escaped; every other verdict keeps the bytes as
        // they stand.
        EXPECT_EQ (line.text.toStdString(), c.verdict == NameBytes::Verdict::notUtf8 ? std::string (c.escaped) : c.bytes);

        const auto next = list.readNextLine();
        EXPECT_EQ (next.text, "next.flac");
        EXPECT_EQ (next.verdict, NameBytes::Verdict::valid);
        EXPECT_FALSE (list.hasMoreLines());
    }
}

TEST (ConversionList, AMissingListOrAFolderDoesNotOpen)
{
    const TemporaryFolder folder;

    EXPECT_FALSE (ConversionList (folder.getFile().getChildFile ("flacs.txt")).openedOk());
    EXPECT_FALSE (ConversionList (folder.getFile()).openedOk());
    // A list that did not open reports no lines, so a read loop over it ends at once.
    EXPECT_FALSE (ConversionList (folder.getFile()).hasMoreLines());
}

TEST (ConversionList, ALongListIsReadWholeAcrossTheReadBuffer)
{
    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");
    juce::StringArray expected;

    // At about 38 bytes a line, 5000 CRLF lines make roughly 190 KB, so reading must carry lines
    // across many buffer refills.
    for (int i = 0; i < 5000; ++i)
        expected.add ("samples/folder " + juce::String (i) + "/sample " + juce::String (i) + ".flac");

    ASSERT_TRUE (listFile.replaceWithText (expected.joinIntoString ("\r\n") + "\r\n"));
    EXPECT_EQ (linesOf (listFile), expected);
}

TEST (ConversionList, ALineLongerThanAnyPathKeepsItsStartAndTheNextLineFollows)
{
    struct Case { const char* name; std::string longLine; std::string end; bool tooLong; };

    const auto longest = ConversionList::maxLineBytes;
    std::string joinedPaths;

    for (int i = 0; i < 7000; ++i)
        joinedPaths += (i == 0 ? "" : ";") + std::string ("samples/piano/velocity ") + std::to_string (i) + ".flac";

    // A line of exactly maxLineBytes is not too long, and one byte more is. In each too-long case
    // only the first maxLineBytes bytes are kept. The last case ends its long line with CR and
    // then LF, and the two still count as a single line end.
    const std::vector<Case> cases {
        { "as long as a path can be",     std::string (longest, 'a'),          "\n",   false },
        { "one byte too long",            std::string (longest + 1, 'a'),      "\n",   true },
        { "7,000 paths joined by \";\"",  joinedPaths,                          "\r",   true },
        { "across many read chunks",      std::string (100000, 'b') + "\r",    "\n",   true },
    };

    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeBytes (listFile, c.longLine + c.end + "next.flac\n"));
        ConversionList list (listFile);

        ASSERT_TRUE (list.hasMoreLines());
        const auto line = list.readNextLine();
        EXPECT_EQ (line.tooLong, c.tooLong);
        EXPECT_EQ (line.text, juce::String (c.longLine.substr (0, longest)));

        ASSERT_TRUE (list.hasMoreLines());
        const auto next = list.readNextLine();
        EXPECT_EQ (next.text, "next.flac");
        EXPECT_FALSE (next.tooLong);
        EXPECT_FALSE (list.hasMoreLines());
    }
}

TEST (ConversionList, ALineLargerThanTheMemoryAllowedIsReadPast)
{
    // Under the sanitizers' allocators the limit would mean nothing, so the test is skipped there.
    if (! AddressSpaceLimit::isMeaningful)
        GTEST_SKIP() << "the sanitizers' allocators make an address space limit meaningless";

    // The line is four times what the reading may add to the address space: held whole even
    // once, it could not be read.
    constexpr juce::int64 headroom = 32 * 1024 * 1024;
    const TemporaryFolder folder;
    const auto listFile = folder.getFile().getChildFile ("flacs.txt");
    // 64 KiB blocks up to four times the headroom write one 128 MiB line before the short next
    // line.
    ASSERT_TRUE (appendRepeated (listFile, std::string (65536, 'x'), 4 * headroom));
    ASSERT_TRUE (listFile.appendText ("\nnext.flac\n"));

    // The threadsafe style runs the child as a fresh process, so the address space limit applies
    // to the child alone and not to the rest of the test run.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const AddressSpaceLimit limit (headroom);
            ConversionList list (listFile);
            const auto line = list.readNextLine();
            const auto next = list.readNextLine();
            const bool asExpected = limit.isActive() && line.tooLong && line.text.length() == (int) ConversionList::maxLineBytes
                                 && next.text == "next.flac" && ! list.hasMoreLines();
            std::_Exit (asExpected ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
