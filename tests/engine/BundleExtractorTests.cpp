#include "BundleExtractor.h"
#include "StatusMessages.h"

#include "HandMadeZip.h"
#include "TestFiles.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Every file, folder and link below the folder, as sorted relative paths joined by blanks.
    juce::String everythingUnder (const juce::File& folder)
    {
        juce::StringArray paths;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
            paths.add (f.getRelativePathFrom (folder));

        paths.sort (false);
        return paths.joinIntoString (" ");
    }

    juce::String contentOf (const juce::File& file)
    {
        return file.loadFileAsString();
    }

    // The installation folder and, beside it, a folder that no bundle may ever touch.
    struct ExtractionPlaces
    {
        TemporaryFolder scratch;
        juce::File folder = scratch.getFile().getChildFile ("qvl");
        juce::File outside = scratch.getFile().getChildFile ("outside");
        juce::File archive = scratch.getFile().getChildFile ("bundle.zip");

        ExtractionPlaces()
        {
            folder.createDirectory();
            outside.createDirectory();
        }

        juce::Result extract (const HandMadeZip& zip) const
        {
            zip.writeTo (archive);
            BundleExtractor extractor (archive);
            EXPECT_TRUE (extractor.hasEntries());
            return extractor.extractTo (folder);
        }
    };
}

TEST (BundleExtractor, ArchivesHoldingASymbolicLinkAreRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        std::function<HandMadeZip (const juce::File& outside)> archive;
        const char* refusedEntry;
    };

    const Case cases[] = {
        { "a dangling link, then a file of the same name",
          [] (const juce::File& outside)
          {
              return HandMadeZip().symbolicLink ("planted", outside.getChildFile ("planted.txt").getFullPathName())
                                  .file ("planted", "payload");
          },
          "planted" },
        { "a link to a system file",
          [] (const juce::File&) { return HandMadeZip().symbolicLink ("passwd", "/etc/passwd"); },
          "passwd" },
        { "a linked folder, then a file inside it",
          [] (const juce::File& outside)
          {
              return HandMadeZip().symbolicLink ("samples", outside.getFullPathName())
                                  .file ("samples/kick.flac", "payload");
          },
          "samples" },
        { "ordinary files, then a relative link inside the folder",
          [] (const juce::File&)
          {
              return HandMadeZip().file ("flacs.txt", "samples/kick.flac\n")
                                  .folder ("samples")
                                  .symbolicLink ("samples/alias.flac", "kick.flac");
          },
          "samples/alias.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;

        const auto result = places.extract (c.archive (places.outside));

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), StatusMessages::symbolicLinkRefused (c.refusedEntry));
        EXPECT_EQ (everythingUnder (places.folder), "");
        EXPECT_EQ (everythingUnder (places.outside), "");
    }
}

TEST (BundleExtractor, TheFrameworkAloneWritesThroughLinkEntries)
{
    // Why links are refused: extracted by the framework itself, the link entry is created as
    // asked and the file of the same name is written through it, outside the folder.
    const ExtractionPlaces places;
    const auto planted = places.outside.getChildFile ("planted.txt");
    HandMadeZip().symbolicLink ("planted", planted.getFullPathName())
                 .file ("planted", "payload")
                 .symbolicLink ("passwd", "/etc/passwd")
                 .writeTo (places.archive);

    juce::ZipFile zip (places.archive);
    EXPECT_TRUE (zip.uncompressTo (places.folder, true).wasOk());

    EXPECT_EQ (contentOf (planted), "payload");
    EXPECT_EQ (places.folder.getChildFile ("passwd").getLinkedTarget(), juce::File ("/etc/passwd"));
}

TEST (BundleExtractor, EntriesLeadingOutOfTheFolderAreRefusedByTheFramework)
{
    struct Case
    {
        const char* what;
        juce::String entry;
        juce::String escapeTarget;   // relative to the scratch folder
    };

    const ExtractionPlaces places;
    const auto absoluteTarget = places.scratch.getFile().getChildFile ("absolute.txt");

    const Case cases[] = {
        { "a leading ../", "../escape.txt", "escape.txt" },
        { "a ../ in the middle", "samples/../../middle.txt", "middle.txt" },
        { "a sibling whose name starts like the folder", "../qvlx/sibling.txt", "qvlx/sibling.txt" },
        { "an absolute path", absoluteTarget.getFullPathName(), "absolute.txt" },
        { "backslashes as separators", "..\\backslash.txt", "backslash.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto result = places.extract (HandMadeZip().file (c.entry, "payload").file ("flacs.txt", "list"));

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(),
                   "Entry " + c.entry.replaceCharacter ('\\', '/') + " is outside the target directory");
        EXPECT_FALSE (places.scratch.getFile().getChildFile (c.escapeTarget).exists());
    }

    EXPECT_EQ (everythingUnder (places.folder), "");
}

TEST (BundleExtractor, ALinkAlreadyInTheFolderIsNeverWrittenThrough)
{
    const ExtractionPlaces places;
    const auto planted = places.outside.getChildFile ("planted.txt");
    const auto linkInFolder = places.folder.getChildFile ("flacs.txt");
    ASSERT_TRUE (planted.createSymbolicLink (linkInFolder, true));

    const auto result = places.extract (HandMadeZip().file ("flacs.txt", "samples/kick.flac\n"));

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), StatusMessages::symbolicLinkInTheWay (linkInFolder.getFullPathName()));
    EXPECT_FALSE (planted.exists());
}

TEST (BundleExtractor, AFileShorterThanTheArchiveSaysFailsTheBundle)
{
    const ExtractionPlaces places;

    const auto result = places.extract (HandMadeZip().file ("flacs.txt", "samples/kick.flac\n")
                                                     .fileClaimingSize ("samples/kick.flac", "ten bytes!", 20));

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(),
               StatusMessages::incompleteFile (places.folder.getChildFile ("samples/kick.flac").getFullPathName(), 10, 20));
}

TEST (BundleExtractor, EveryEntryIsInstalledOverwritingOlderFiles)
{
    const ExtractionPlaces places;
    places.folder.getChildFile ("flacs.txt").replaceWithText ("an older list that is much longer than the new one\n");

    // Compressed entries, as the framework's own builder writes them.
    const auto builderArchive = places.scratch.getFile().getChildFile ("built.zip");
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("samples/kick.flac\n", 18), true),
                          9, "flacs.txt", juce::Time::getCurrentTime());
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (100000), true),
                          9, "samples/kick.flac", juce::Time::getCurrentTime());
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("%PDF-1.4", 8), true),
                          0, "QVLManual.pdf", juce::Time::getCurrentTime());
        juce::FileOutputStream out (builderArchive);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    BundleExtractor built (builderArchive);
    ASSERT_TRUE (built.hasEntries());
    EXPECT_TRUE (built.extractTo (places.folder).wasOk());

    // A later entry of the same name wins, and its size is the one checked.
    EXPECT_TRUE (places.extract (HandMadeZip().folder ("samples/more")
                                              .file ("samples/more/snare.flac", "first, longer version")
                                              .file ("samples/more/snare.flac", "second")).wasOk());

    EXPECT_EQ (everythingUnder (places.folder),
               "QVLManual.pdf flacs.txt samples samples/kick.flac samples/more samples/more/snare.flac");
    EXPECT_EQ (contentOf (places.folder.getChildFile ("flacs.txt")), "samples/kick.flac\n");
    EXPECT_EQ (places.folder.getChildFile ("samples/kick.flac").getSize(), 100000);
    EXPECT_EQ (contentOf (places.folder.getChildFile ("samples/more/snare.flac")), "second");
}

TEST (BundleExtractor, WhatIsNotAZipArchiveHasNoEntries)
{
    const TemporaryFolder scratch;
    const auto archive = scratch.getFile().getChildFile ("tmp.zip");

    HandMadeZip().file ("flacs.txt", "samples/kick.flac\n").writeTo (archive);
    juce::MemoryBlock whole;
    archive.loadFileAsData (whole);

    const std::pair<const char*, std::function<void()>> cases[] = {
        { "no file", [&] { archive.deleteFile(); } },
        { "an empty file", [&] { writeBytes (archive, ""); } },
        { "an error page", [&] { archive.replaceWithText ("<html><body><h1>404 Not Found</h1></body></html>\n"); } },
        { "the first half of an archive", [&] { archive.replaceWithData (whole.getData(), whole.getSize() / 2); } },
        { "an archive without entries", [&] { HandMadeZip().writeTo (archive); } },
    };

    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE (what);
        make();
        EXPECT_FALSE (BundleExtractor (archive).hasEntries());
    }
}
