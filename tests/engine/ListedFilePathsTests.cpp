/*
 * Pins down how a line of a file list becomes a path, and which paths the engine will touch.
 * resolve places the line below the installation folder and normalizes it, and liesInside then
 * decides whether the result stays within the folder without passing a symbolic link.
 * isRegularFile accepts only a plain file, and wavFileFor names the WAV file beside a source. Each
 * test runs a table and reports the input of any failing row.
 */
#include "ListedFilePaths.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (ListedFilePaths, ALineIsResolvedBelowTheInstallationFolder)
{
    struct Case { const char* line; const char* resolved; };

    // Worked rows: in "samples/x/../a.flac" the ".." cancels x, giving /inst/qvl/samples/a.flac. A
    // leading "/" still lands below the folder, an empty line gives the folder itself, and a
    // trailing space stays part of the name. "../a.flac" resolves to /inst/a.flac, so resolve
    // alone does not keep a path inside.
    const Case cases[] {
        { "a.flac",                "/inst/qvl/a.flac" },
        { "samples//a.flac",       "/inst/qvl/samples/a.flac" },
        { "./samples/./a.flac",    "/inst/qvl/samples/a.flac" },
        { "samples/x/../a.flac",   "/inst/qvl/samples/a.flac" },
        { "samples/",              "/inst/qvl/samples" },
        { "/samples/a.flac",       "/inst/qvl/samples/a.flac" },
        { "",                      "/inst/qvl" },
        { "../a.flac",             "/inst/a.flac" },
        { "a.flac ",               "/inst/qvl/a.flac " },
        { "caf\xC3\xA9//\xF0\x9F\xA5\x81.flac", "/inst/qvl/caf\xC3\xA9/\xF0\x9F\xA5\x81.flac" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ListedFilePaths::resolve ("/inst/qvl", juce::String::fromUTF8 (c.line)).getFullPathName(),
                   juce::String::fromUTF8 (c.resolved)) << c.line;
}

TEST (ListedFilePaths, OnlyPathsBelowTheFolderWithoutSymbolicLinksLieInside)
{
    const TemporaryFolder root;
    const auto folder = root.getFile().getChildFile ("qvl");
    folder.getChildFile ("samples").createDirectory();
    root.getFile().getChildFile ("elsewhere").createDirectory();
    // createSymbolicLink is called on the target, so these make qvl/linked point to the folder
    // elsewhere and samples/link.flac point to outside.flac; both lead out of qvl.
    root.getFile().getChildFile ("elsewhere").createSymbolicLink (folder.getChildFile ("linked"), true);
    root.getFile().getChildFile ("outside.flac").replaceWithText ("x");
    root.getFile().getChildFile ("outside.flac").createSymbolicLink (folder.getChildFile ("samples/link.flac"), true);

    struct Case { const char* line; bool inside; };

    const Case cases[] {
        { "samples/a.flac",          true },   // need not exist
        { "samples/deeper/a.flac",   true },
        { "a.flac",                  true },
        { "",                        false },  // the folder itself
        { "../outside.flac",         false },
        { "samples/../../x.flac",    false },
        { "linked/a.flac",           false },  // through a link to a folder outside
        { "samples/link.flac",       false },  // a link itself
        { "samples/caf\xC3\xA9//\xF0\x9F\xA5\x81.flac", true },  // UTF-8 of two and four bytes, then "//"
    };

    for (const auto& c : cases)
        EXPECT_EQ (ListedFilePaths::liesInside (ListedFilePaths::resolve (folder.getFullPathName(), juce::String::fromUTF8 (c.line)), folder),
                   c.inside)
            << c.line;
}

TEST (ListedFilePaths, OnlyARegularFileItselfIsARegularFile)
{
    const TemporaryFolder root;
    const auto folder = root.getFile();
    folder.getChildFile ("a.flac").replaceWithText ("x");
    folder.getChildFile ("folder.flac").createDirectory();
    // Makes a named pipe; mkfifo returns 0 when it was made.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.flac").getFullPathName().toRawUTF8(), 0600), 0);
    folder.getChildFile ("a.flac").createSymbolicLink (folder.getChildFile ("link.flac"), true);

    struct Case { const char* name; bool regular; };

    // link.flac leads to the regular a.flac and still counts as not regular, so the link is not
    // followed; /dev/null is a device, not a file.
    const Case cases[] {
        { "a.flac",       true },
        { "folder.flac",  false },
        { "fifo.flac",    false },   // opening it would wait for a writer
        { "link.flac",    false },
        { "missing.flac", false },
        { "/dev/null",    false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ListedFilePaths::isRegularFile (folder.getChildFile (c.name)), c.regular) << c.name;
}

TEST (ListedFilePaths, TheWavFileLiesBesideItsSourceWithOnlyTheExtensionChanged)
{
    struct Case { const char* source; const char* wav; };

    // Only a last extension of the name itself is swapped, in any letter case: a.b.flac keeps .b
    // and the dot of the folder s.d is ignored. Names without an extension, .hidden among them,
    // get .wav appended, and a name already ending in .wav maps to itself.
    const Case cases[] {
        { "/q/s/a.flac",       "/q/s/a.wav" },
        { "/q/s/Loud.FLAC",    "/q/s/Loud.wav" },
        { "/q/s/a.b.flac",     "/q/s/a.b.wav" },
        { "/q/s/noextension",  "/q/s/noextension.wav" },
        { "/q/s/.hidden",      "/q/s/.hidden.wav" },
        { "/q/s.d/name",       "/q/s.d/name.wav" },
        { "/q/s/a.wav",        "/q/s/a.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ListedFilePaths::wavFileFor (juce::File (c.source)).getFullPathName(), c.wav) << c.source;
}
