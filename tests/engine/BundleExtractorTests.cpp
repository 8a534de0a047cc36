/*
 * Tests BundleExtractor, which checks a zip archive and installs its entries into a folder,
 * against archives built by HandMadeZip, by the framework's own builder and by the zip tool. Most
 * tests write an archive into an ExtractionPlaces layout, call hasEntries and then extractTo, and
 * compare the juce::Result message with the matching StatusMessages text. They then list the
 * install folder and its sibling "outside" folder to show that a refused archive wrote nothing and
 * changed nothing beside it. Tests named "TheFrameworkAlone" give the same archive to
 * juce::ZipFile directly, to show what the extractor must prevent. Memory tests run under an
 * AddressSpaceLimit, so reading a whole 3 GB file or directory into memory fails.
 */
#include "BundleExtractor.h"
#include "StatusMessages.h"

#include "AddressSpaceLimit.h"
#include "FileSizeLimit.h"
#include "CaseInsensitiveDisk.h"
#include "HandMadeZip.h"
#include "NameByteCases.h"
#include "RootedFolderArchive.h"
#include "TestFiles.h"
#include "TemporaryFolder.h"
#include "WithinBound.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // Every file, folder and link below the folder, as sorted relative paths joined by blanks.
    juce::String everythingUnder (const juce::File& folder)
    {
        // Searches recursively without following links, so a link planted in the folder is listed
        // by its own name but the files behind it are not.
        juce::StringArray paths;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
            paths.add (f.getRelativePathFrom (folder));

        // Sorting is case-sensitive, so the listing does not depend on the file system's order:
        // "QVLManual.pdf" sorts before "flacs.txt" because uppercase letters come first. A folder
        // with nothing in it gives "".
        paths.sort (false);
        return paths.joinIntoString (" ");
    }

    juce::String contentOf (const juce::File& file)
    {
        return file.loadFileAsString();
    }

    juce::MemoryBlock zeros (size_t size)
    {
        // The second argument zero-fills the block, so deflating it gives a small stream whatever
        // its size.
        return juce::MemoryBlock (size, true);
    }

    // The installation folder and, beside it, a folder that no bundle may ever touch.
    struct ExtractionPlaces
    {
        // Members are initialised in declaration order, so scratch must stay first: the three
        // files below are made from its folder.
        TemporaryFolder scratch;
        juce::File folder = scratch.getFile().getChildFile ("qvl");
        juce::File outside = scratch.getFile().getChildFile ("outside");
        // The archive sits beside the install folder, not inside it, so listings of the folder
        // never show it.
        juce::File archive = scratch.getFile().getChildFile ("bundle.zip");

        // Only the two folders are created here; each test writes the archive itself.
        ExtractionPlaces()
        {
            folder.createDirectory();
            outside.createDirectory();
        }

        // Writes the archive and extracts it in one step, for tests that need no damage or other
        // setup between the two.
        juce::Result extract (const HandMadeZip& zip) const
        {
            zip.writeTo (archive);
            return extractWritten();
        }

        // Kept apart from extract so a test can damage the archive, or set a file size or memory
        // limit, between writing and extracting. A failed hasEntries is only recorded, and
        // extraction still runs, so the test can also check the message.
        juce::Result extractWritten() const
        {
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

    // Each refusedEntry is the name of the link entry, even when a file of the same name follows
    // it or a file is meant to land inside the linked folder.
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
              // The link's target is relative and stays inside the folder, yet the archive is
              // still refused: any link entry is refused, wherever it points.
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

        // The links are made to point into the real "outside" folder, so any write through them
        // would show in the last check.
        const auto result = places.extract (c.archive (places.outside));

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), StatusMessages::symbolicLinkRefused (c.refusedEntry));
        // Both folders must stay empty: the archive is refused before its first entry, even when
        // that entry is an ordinary file.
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
    // The second argument lets uncompressTo overwrite files, which is what lets the file entry
    // "planted" be written through the link made just before it.
    EXPECT_TRUE (zip.uncompressTo (places.folder, true).wasOk());

    // The payload lands in "outside", beyond the install folder.
    EXPECT_EQ (contentOf (planted), "payload");
    EXPECT_EQ (places.folder.getChildFile ("passwd").getLinkedTarget(), juce::File ("/etc/passwd"));
}

TEST (BundleExtractor, EntriesLeadingOutOfTheFolderAreRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        juce::String entry;
        // Every escape target lies in the scratch folder, which is the install folder's parent.
        juce::String escapeTarget;   // relative to the scratch folder
    };

    // One set of places serves all cases, since none may write anything; the final listing at the
    // end checks the folder across all of them.
    const ExtractionPlaces places;
    const auto absoluteTarget = places.scratch.getFile().getChildFile ("absolute.txt");

    // The sibling case names "qvlx", whose name begins with the folder's own name, so a check that
    // compared path strings by prefix alone would accept it. In the backslash case, the expected
    // message shows backslashes turned into '/', so a backslash counts as a separator.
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

        // The escaping entry comes first and an ordinary one follows it; the ordinary one must not
        // be written either.
        const auto result = places.extract (HandMadeZip().file (c.entry, "payload").file ("flacs.txt", "list"));

        EXPECT_TRUE (result.failed());
        // The expected message is built here instead of by StatusMessages, with the entry's
        // backslashes already turned into '/'.
        EXPECT_EQ (result.getErrorMessage(),
                   "Entry " + c.entry.replaceCharacter ('\\', '/') + " is outside the target directory");
        EXPECT_FALSE (places.scratch.getFile().getChildFile (c.escapeTarget).exists());
    }

    EXPECT_EQ (everythingUnder (places.folder), "");
}

TEST (BundleExtractor, ALinkAnywhereOnAnEntrysPathRefusesTheArchiveBeforeAnythingChanges)
{
    struct Case
    {
        const char* what;
        juce::String linkInFolder;   // made in the folder, pointing at the folder "outside"
        juce::String entry;
        juce::String behindTheLink;  // the file of the entry's name, relative to "outside"
    };

    // Each case plants a link, on disk, on the entry's own place or on a folder above it. The
    // second and third cases also put a file behind the link at the path the entry would reach
    // through it.
    const Case cases[] = {
        { "the entry's own place", "flacs.txt", "flacs.txt", "" },
        { "its parent folder, with a file of the entry's name behind it", "samples", "samples/b1/x.flac", "b1/x.flac" },
        { "a folder further down", "samples/b1", "samples/b1/deeper/x.flac", "deeper/x.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        // Parents of the link are created first, so "samples/b1" can be a link inside a real
        // "samples" folder.
        const auto link = places.folder.getChildFile (c.linkInFolder);
        link.getParentDirectory().createDirectory();
        // outside.createSymbolicLink (link, true) makes link point at outside, replacing anything
        // already at link.
        ASSERT_TRUE (places.outside.createSymbolicLink (link, true));

        // The first case has no file behind the link: the link stands for the entry's own file.
        if (c.behindTheLink.isNotEmpty())
        {
            places.outside.getChildFile (c.behindTheLink).getParentDirectory().createDirectory();
            ASSERT_TRUE (writeBytes (places.outside.getChildFile (c.behindTheLink), "the user's moved sample"));
        }

        // A snapshot of "outside", so that any file created, deleted or changed behind the link
        // shows up as a difference.
        const auto before = everythingUnder (places.outside);

        // The ordinary .pdf entry comes before the blocked one, so finding it unwritten shows that
        // every entry's path is checked before the first write.
        const auto result = places.extract (HandMadeZip().file ("QVLManual.pdf", "%PDF").file (c.entry, "payload"));

        EXPECT_TRUE (result.failed());
        // The message names both the entry and the full path of the link that stands in its way.
        EXPECT_EQ (result.getErrorMessage(), StatusMessages::symbolicLinkInTheWay (c.entry, link.getFullPathName()));
        EXPECT_EQ (everythingUnder (places.outside), before);
        EXPECT_FALSE (places.folder.getChildFile ("QVLManual.pdf").exists()) << "written before the refusal";

        if (c.behindTheLink.isNotEmpty())
        {
            EXPECT_EQ (contentOf (places.outside.getChildFile (c.behindTheLink)), "the user's moved sample");
        }
    }
}

TEST (BundleExtractor, TheFrameworkAloneDeletesAFileBehindALinkedParentFolder)
{
    // Why every part of the path is checked: the framework deletes the existing target before it
    // looks at the target's parent folders, and only then refuses the linked one.
    const ExtractionPlaces places;
    // Makes folder/samples a link to "outside", so "samples/b1/x.flac" reaches outside/b1/x.flac.
    ASSERT_TRUE (places.outside.createSymbolicLink (places.folder.getChildFile ("samples"), true));
    const auto behind = places.outside.getChildFile ("b1/x.flac");
    behind.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (behind, "the user's moved sample"));
    HandMadeZip().file ("samples/b1/x.flac", "payload").writeTo (places.archive);

    juce::ZipFile zip (places.archive);
    // The framework does report a failure, but only after it has acted, as the check below shows.
    EXPECT_TRUE (zip.uncompressTo (places.folder, true).failed());

    // The user's file behind the link is gone, although extraction failed.
    EXPECT_FALSE (behind.exists());
}

TEST (BundleExtractor, AnEntryThatIsNotWhatTheArchiveDeclaresFailsAndOnlyItsFileIsRemoved)
{
    const juce::String sample ("the samples of a kick drum, as its FLAC file holds them");

    struct Case
    {
        const char* what;
        // Each case adds its bad entry under the name "samples/kick.flac", between a good entry
        // before it and another after it.
        std::function<void (HandMadeZip&)> addBadEntry;   // "samples/kick.flac"
        std::function<void (const juce::File& archive)> damage;
        juce::String message;
    };

    // Used by the cases whose archive is wrong as written, with no bytes changed afterwards.
    const auto noDamage = [] (const juce::File&) {};

    // Traces: "ten bytes!" is 10 bytes, so declaring 20 makes the data short by 10 and declaring 4
    // makes it long. 1000 zero bytes deflated while declaring 5000 are short by 4000. In the
    // flipped-byte case, flipBitInside finds the sample's stored bytes in the archive and changes
    // one bit.
    const Case cases[] = {
        { "one flipped byte in stored data",
          [&] (HandMadeZip& zip) { zip.file ("samples/kick.flac", sample); },
          [&] (const juce::File& archive) { ASSERT_TRUE (flipBitInside (archive, { sample.toRawUTF8(), sample.getNumBytesAsUTF8() })); },
          StatusMessages::entryDamaged ("samples/kick.flac") },
        { "stored data shorter than declared",
          [&] (HandMadeZip& zip) { zip.fileClaimingSize ("samples/kick.flac", "ten bytes!", 20); },
          noDamage,
          StatusMessages::entryShorterThanDeclared ("samples/kick.flac", 10, 20) },
        { "stored data longer than declared",
          [&] (HandMadeZip& zip) { zip.fileClaimingSize ("samples/kick.flac", "ten bytes!", 4); },
          noDamage,
          StatusMessages::entryLongerThanDeclared ("samples/kick.flac", 4) },
        { "deflated data shorter than declared",
          [&] (HandMadeZip& zip) { zip.deflated ("samples/kick.flac", zeros (1000), 5000); },
          noDamage,
          StatusMessages::entryShorterThanDeclared ("samples/kick.flac", 1000, 5000) },
        // 64 MB from 64 KB; written whole, the limit on the file size below would stop it first.
        { "deflated data that inflates far beyond its declared 100 bytes",
          [&] (HandMadeZip& zip) { zip.deflated ("samples/kick.flac", zeros (64 * 1024 * 1024), 100); },
          noDamage,
          StatusMessages::entryLongerThanDeclared ("samples/kick.flac", 100) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        // An older file stands where the bad entry goes, so the test shows what becomes of it.
        places.folder.getChildFile ("samples/kick.flac").getParentDirectory().createDirectory();
        ASSERT_TRUE (writeBytes (places.folder.getChildFile ("samples/kick.flac"), "an older kick"));

        HandMadeZip zip;
        zip.file ("flacs.txt", "samples/kick.flac\n");
        c.addBadEntry (zip);
        // The .pdf entry after the bad one must not be written, since extraction stops at the
        // first failure.
        zip.file ("QVLManual.pdf", "%PDF").writeTo (places.archive);
        c.damage (places.archive);

        // The 1 MiB file size limit lasts only for this lambda, so extraction runs under it while
        // the checks afterwards do not. Writing the inflated 64 MB whole would go past it and fail
        // with another message than the one expected.
        const auto result = [&]
        {
            const FileSizeLimit limit (1024 * 1024);
            return places.extractWritten();
        }();

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.message);
        // "samples" stays as a folder but the older kick file is gone: the failed entry's file is
        // removed and not restored, while flacs.txt, written before it, is kept.
        EXPECT_EQ (everythingUnder (places.folder), "flacs.txt samples") << "the entry before stays, the failed one and the one after are not there";
    }
}

TEST (BundleExtractor, EveryEntryIsInstalledOverwritingOlderFiles)
{
    const ExtractionPlaces places;
    // The older list is longer than the new one, so an exact match below shows the file was
    // truncated, not written over in place.
    places.folder.getChildFile ("flacs.txt").replaceWithText ("an older list that is much longer than the new one\n");

    // Compressed entries, as the framework's own builder writes them.
    const auto builderArchive = places.scratch.getFile().getChildFile ("built.zip");
    {
        // Compression levels 9, 9 and 0 give two deflated entries and one stored one.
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

    // The first install goes through BundleExtractor directly, since this archive does not come
    // from HandMadeZip.
    BundleExtractor built (builderArchive);
    ASSERT_TRUE (built.hasEntries());
    EXPECT_TRUE (built.extractTo (places.folder).wasOk());

    // A later entry of the same name wins, and its size is the one checked.
    EXPECT_TRUE (places.extract (HandMadeZip().folder ("samples/more")
                                              .file ("samples/more/snare.flac", "first, longer version")
                                              .file ("samples/more/snare.flac", "second")).wasOk());

    // samples/kick.flac from the first archive is still there after the second: installing does
    // not remove files that the archive does not name.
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
    // A copy of the valid archive, used to build the truncated, prefixed and damaged forms below.
    archive.loadFileAsData (whole);

    // The cases run in order on the same path. Each one replaces or removes the file completely,
    // so none depends on what the one before it left.
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "no file", [&] { archive.deleteFile(); } },
        { "an empty file", [&] { writeBytes (archive, ""); } },
        { "an error page", [&] { archive.replaceWithText ("<html><body><h1>404 Not Found</h1></body></html>\n"); } },
        { "the first half of an archive", [&] { archive.replaceWithData (whole.getData(), whole.getSize() / 2); } },
        { "an archive without entries", [&] { HandMadeZip().writeTo (archive); } },
        { "bytes before the archive, so that its directory is not where the end record says",
          [&] { archive.replaceWithText ("#!/bin/sh\n"); archive.appendData (whole.getData(), whole.getSize()); } },
        { "a directory whose header is damaged",
          [&]
          {
              archive.replaceWithData (whole.getData(), whole.getSize());
              // Flips a bit inside the first central directory header signature, so the directory
              // no longer reads as valid.
              ASSERT_TRUE (flipBitInside (archive, { "PK\x01\x02", 4 }));
          } },
    };

    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE (what);
        make();
        EXPECT_FALSE (BundleExtractor (archive).hasEntries());
    }
}

namespace
{
    // 3 GB of nothing, as sparse as the file system allows: no disk space, no write time.
    void writeLargeSparseFile (const juce::File& file)
    {
        juce::FileOutputStream out (file);
        // Seeking to one byte short of 3 GiB and writing one byte makes the file exactly 3 × 1024
        // × 1024 × 1024 bytes long.
        ASSERT_TRUE (out.openedOk() && out.setPosition ((juce::int64) 3 * 1024 * 1024 * 1024 - 1));
        out << "x";
    }

    // 64 MiB, far below the 3 GiB files and padded directories the memory tests use.
    constexpr juce::int64 memoryHeadroom = 64 * 1024 * 1024;
}

TEST (BundleExtractor, ALargeFileThatIsNoArchiveIsToldApartWithMemoryThatDoesNotGrowWithIt)
{
    const TemporaryFolder scratch;
    const auto archive = scratch.getFile().getChildFile ("tmp.zip");
    writeLargeSparseFile (archive);

    // The limit lasts to the end of the test, so it covers both the extractor's constructor and
    // hasEntries.
    const AddressSpaceLimit limit (memoryHeadroom);
    EXPECT_FALSE (BundleExtractor (archive).hasEntries());
}

TEST (BundleExtractor, TheFrameworkAloneReadsALargeFileThatIsNoArchiveWhole)
{
    // Why the end record is looked for first: without one, the framework reads from offset 0 to
    // the end of the file into memory.
    if (! AddressSpaceLimit::isMeaningful)
        GTEST_SKIP() << "a sanitizer's allocator: without the limit the framework would read 3 GB";

    const TemporaryFolder scratch;
    const auto archive = scratch.getFile().getChildFile ("tmp.zip");
    writeLargeSparseFile (archive);

    const AddressSpaceLimit limit (memoryHeadroom);
    // Opening the file with the framework alone runs out of the limited address space; the skip
    // above avoids running it where the limit does not hold.
    EXPECT_THROW (juce::ZipFile zip (archive), std::bad_alloc);
}

namespace
{
    /** flacs.txt and then empty samples, count entries in all. */
    HandMadeZip many (int count)
    {
        HandMadeZip zip;
        zip.file ("flacs.txt", "samples/kick.flac\n");

        for (int i = 1; i < count; ++i)
            zip.file ("samples/" + juce::String (i) + ".flac", "");

        return zip;
    }

    struct UnreadDirectoryCase
    {
        const char* what;
        HandMadeZip archive;
        juce::String message;
        int framework;   // how many entries the framework alone reads
    };

    /** Each archive has entries, and is refused with its message before anything is written. */
    void expectRefusedBeforeAnythingIsWritten (const std::vector<UnreadDirectoryCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const ExtractionPlaces places;
            c.archive.writeTo (places.archive);

            // This records how many entries the framework alone would see, so each row also shows
            // the gap that the extractor's own check closes.
            EXPECT_EQ (juce::ZipFile (places.archive).getNumEntries(), c.framework);

            BundleExtractor extractor (places.archive);
            EXPECT_TRUE (extractor.hasEntries());
            // Both checks run on the same extractor: the archive looks like it has entries, yet
            // extractTo refuses it.
            EXPECT_EQ (extractor.extractTo (places.folder).getErrorMessage(), c.message);
            EXPECT_EQ (everythingUnder (places.folder), "");
        }
    }
}

TEST (BundleExtractor, ArchivesThatNeedZip64AreRefusedBeforeAnythingIsWritten)
{
    using Zip64 = HandMadeZip::Zip64;
    const juce::String needsZip64 = StatusMessages::archiveNeedsZip64;

    // 65535 is the largest value a 16-bit count can hold, and 0xffffffff the largest 32-bit size;
    // in zip both values mean "see the zip64 record", so these rows are refused even without zip64
    // records. The last column is the framework's count: it stops at 65535, and sees none with a
    // forced zip64 end record.
    expectRefusedBeforeAnythingIsWritten ({
        { "70000 entries, as zip writes them", many (70000).withZip64 (Zip64::whenNeeded), needsZip64, 65535 },
        { "one entry with a zip64 end record, as zip -fz writes it", many (1).withZip64 (Zip64::forced), needsZip64, 0 },
        { "65535 entries: the count at its limit", many (65535), needsZip64, 65535 },
        { "an entry whose size is at its limit", HandMadeZip().fileClaimingSize ("huge.flac", "x", 0xffffffff), needsZip64, 1 },
    });
}

TEST (BundleExtractor, ArchivesWhoseDirectoryHoldsOtherThanTheirEndRecordCountsAreRefusedBeforeAnythingIsWritten)
{
    // The 16-bit count wraps: 70000 − 65536 = 4464 is what the end record holds, and 65536 wraps
    // to 0. The message pairs the end record's count with the number of headers found in the
    // directory.
    expectRefusedBeforeAnythingIsWritten ({
        { "70000 entries without zip64 records, the count wrapped",
          many (70000).withZip64 (HandMadeZip::Zip64::wrapped),
          StatusMessages::entryCountMismatch (70000 - 65536, 70000), 70000 - 65536 },
        { "65536 entries without zip64 records, the count wrapped to 0",
          many (65536).withZip64 (HandMadeZip::Zip64::wrapped),
          StatusMessages::entryCountMismatch (0, 65536), 0 },
        { "a directory padded with zeros after its headers",
          many (3).withDirectoryPadding (1000),
          StatusMessages::directoryHoldsUnaccountedBytes (1000), 3 },
    });
}

namespace
{
    // A few entries, then 3 GB of zeros that the directory's declared size covers: no disk space.
    constexpr juce::int64 largePadding = (juce::int64) 3 * 1024 * 1024 * 1024;

    HandMadeZip largelyPadded()
    {
        return HandMadeZip().file ("flacs.txt", "samples/kick.flac\n").file ("samples/kick.flac", "kick")
                            .withDirectoryPadding (largePadding);
    }
}

TEST (BundleExtractor, AJunkPaddedDirectoryIsRefusedWithMemoryThatDoesNotGrowWithIt)
{
    const ExtractionPlaces places;
    largelyPadded().writeTo (places.archive);

    const auto result = [&]
    {
        const AddressSpaceLimit limit (memoryHeadroom);
        return places.extractWritten();
    }();

    // The refusal names all 3 GiB of padding, yet happened under a 64 MiB limit, so the padding
    // was not read into memory at once.
    EXPECT_EQ (result.getErrorMessage(), StatusMessages::directoryHoldsUnaccountedBytes (largePadding));
    EXPECT_EQ (everythingUnder (places.folder), "");
}

TEST (BundleExtractor, TheFrameworkAloneReadsAJunkPaddedDirectoryWhole)
{
    // Why the directory is read before the framework opens it: the framework reads all of the
    // declared size into memory.
    if (! AddressSpaceLimit::isMeaningful)
        GTEST_SKIP() << "a sanitizer's allocator: without the limit the framework would read 3 GB";

    const TemporaryFolder scratch;
    const auto archive = scratch.getFile().getChildFile ("tmp.zip");
    largelyPadded().writeTo (archive);

    const AddressSpaceLimit limit (memoryHeadroom);
    EXPECT_THROW (juce::ZipFile zip (archive), std::bad_alloc);
}

TEST (BundleExtractor, EntriesOfMethodsTheFrameworkCannotReadAndEncryptedEntriesAreRefusedBeforeAnythingIsWritten)
{
    // Compressible enough that zip compresses it with the method asked for rather than storing it.
    const auto sample = juce::String::repeatedString ("kick drum samples ", 1000);

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& source, const juce::File& archive)> make;
        juce::String message;
    };

    // Builds a maker that ignores the source folder and writes a hand-made archive with the given
    // method number and flags.
    const auto handMade = [] (juce::uint16 method, juce::uint16 flags)
    {
        return [method, flags] (const juce::File&, const juce::File& archive)
        {
            HandMadeZip().file ("flacs.txt", "samples/kick.flac\n")
                         .fileUsing ("samples/kick.flac", "compressed bytes", method, flags)
                         .writeTo (archive);
        };
    };

    // The method numbers in the expected messages are 12 for bzip2, 9 for Deflate64, and 42, which
    // has no name. The AES row sets the encrypted flag with method 99, and its message reports
    // encryption, not the method.
    const Case cases[] = {
        { "bzip2, as zip -Z bzip2 writes it",
          [] (const juce::File& source, const juce::File& archive) { ASSERT_TRUE (ZipTools::zipOfFolder (source, archive, { "-Z", "bzip2" })); },
          StatusMessages::unsupportedMethod ("samples/kick.flac", 12) },
        { "encrypted, as zip -e writes it",
          [] (const juce::File& source, const juce::File& archive) { ASSERT_TRUE (ZipTools::zipOfFolder (source, archive, { "-P", "secret" })); },
          StatusMessages::entryEncrypted ("flacs.txt") },
        { "Deflate64", handMade (9, 0), StatusMessages::unsupportedMethod ("samples/kick.flac", 9) },
        { "AES-encrypted", handMade (99, HandMadeZip::encryptedFlag), StatusMessages::entryEncrypted ("samples/kick.flac") },
        { "a method without a name", handMade (42, 0), StatusMessages::unsupportedMethod ("samples/kick.flac", 42) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        // A real folder, for the rows that run the zip tool on it; the hand-made rows ignore it.
        const auto source = places.scratch.getFile().getChildFile ("source");
        ASSERT_TRUE (source.getChildFile ("samples").createDirectory());
        ASSERT_TRUE (writeBytes (source.getChildFile ("flacs.txt"), "samples/kick.flac\n"));
        ASSERT_TRUE (writeBytes (source.getChildFile ("samples/kick.flac"), sample.toStdString()));
        c.make (source, places.archive);

        const auto result = places.extractWritten();

        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (everythingUnder (places.folder), "");
    }

    // A method with a known name is reported by that name; any other is reported by its number.
    EXPECT_EQ (StatusMessages::unsupportedMethod ("a", 12), "Entry a is compressed with bzip2, which is not supported");
    EXPECT_EQ (StatusMessages::unsupportedMethod ("a", 42), "Entry a is compressed with method 42, which is not supported");
}

namespace
{
    /** The archive in the folder holds an entry that names it: the extraction refuses that entry
        by name, the archive stays byte for byte, and nothing is written beside it.
    */
    void expectRefusedAsTheArchive (const juce::File& archive, const juce::File& folder, const juce::String& refusedEntry)
    {
        // The archive's bytes before extraction, compared below to show the archive was not
        // rewritten.
        juce::MemoryBlock before;
        ASSERT_TRUE (archive.loadFileAsData (before));

        {
            BundleExtractor extractor (archive);
            ASSERT_TRUE (extractor.hasEntries());
            EXPECT_EQ (extractor.extractTo (folder).getErrorMessage(), StatusMessages::entryIsTheArchive (refusedEntry));
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (archive.loadFileAsData (after));
        EXPECT_EQ (after, before);
        // The only thing in the folder is the archive itself, which this helper expects to sit
        // inside it.
        EXPECT_EQ (everythingUnder (folder), "tmp.zip");
    }
}

TEST (BundleExtractor, AnEntryThatWouldReplaceTheArchiveBeingReadIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        HandMadeZip archive;
        juce::String refusedEntry;
    };

    // In every case, the refused name resolves to tmp.zip in the folder, the archive being read;
    // the third reaches it through "samples/..".
    const Case cases[] = {
        { "first", HandMadeZip().file ("tmp.zip", "not the archive").file ("flacs.txt", "list"), "tmp.zip" },
        { "last", HandMadeZip().file ("flacs.txt", "list").file ("samples/kick.flac", "kick").file ("tmp.zip", "x"), "tmp.zip" },
        { "by way of a folder and ..", HandMadeZip().file ("flacs.txt", "list").file ("samples/../tmp.zip", "x"), "samples/../tmp.zip" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryFolder scratch;
        const auto folder = scratch.getFile().getChildFile ("qvl");
        // Unlike ExtractionPlaces, the archive here lies inside the install folder, so an entry
        // can name it.
        const auto archive = folder.getChildFile ("tmp.zip");
        c.archive.writeTo (archive);
        expectRefusedAsTheArchive (archive, folder, c.refusedEntry);
    }
}

TEST (BundleExtractor, ArchivesWhoseEntriesNameTheFolderItselfInstallByteForByte)
{
    struct Case
    {
        const char* what;
        // A maker that returns false means its tool is absent, and the case is skipped.
        std::function<bool (const juce::File& source, const juce::File& archive)> make;   // false: the tool is absent
    };

    const auto sourceFile = [] (const juce::File& source, const juce::String& path)
    {
        juce::MemoryBlock bytes;
        source.getChildFile (path).loadFileAsData (bytes);
        return bytes;
    };

    const auto rooted = [] (RootedFolderArchive::Maker maker)
    {
        return [maker] (const juce::File& source, const juce::File& archive) { return RootedFolderArchive::write (maker, source, archive); };
    };

    const Case cases[] = {
        { RootedFolderArchive::rows[0].what, rooted (RootedFolderArchive::rows[0].maker) },
        { RootedFolderArchive::rows[1].what, rooted (RootedFolderArchive::rows[1].maker) },
        { "folder entries ./. and samples/.. besides the files",
          [&] (const juce::File& source, const juce::File& archive)
          {
              // Folder entries "./." and "samples/.." both resolve to the install folder itself;
              // as folder entries without data they must be accepted.
              HandMadeZip().folder ("./.")
                           .folder ("samples/..")
                           .deflated ("flacs.txt", sourceFile (source, "flacs.txt"))
                           .deflated ("samples/kick.flac", sourceFile (source, "samples/kick.flac"))
                           .file ("samples/empty.flac", "")
                           .writeTo (archive);
              return true;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        const auto source = places.scratch.getFile().getChildFile ("source");
        ASSERT_TRUE (source.getChildFile ("samples").createDirectory());
        ASSERT_TRUE (writeBytes (source.getChildFile ("flacs.txt"), "samples/kick.flac\nsamples/empty.flac\n"));
        ASSERT_TRUE (writeBytes (source.getChildFile ("samples/empty.flac"), ""));
        // 300000 bytes from a fixed seed: the same every run, and too random to compress much.
        juce::MemoryBlock kick (300000);
        juce::Random (18).fillBitsRandomly (kick.getData(), kick.getSize());
        ASSERT_TRUE (source.getChildFile ("samples/kick.flac").replaceWithData (kick.getData(), kick.getSize()));

        if (! c.make (source, places.archive))
            continue;

        const auto result = places.extractWritten();

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The installed tree must match the source tree name for name, then byte for byte below.
        EXPECT_EQ (everythingUnder (places.folder), everythingUnder (source));

        for (const auto& path : { "flacs.txt", "samples/kick.flac", "samples/empty.flac" })
            EXPECT_EQ (sourceFile (places.folder, path).toBase64Encoding(), sourceFile (source, path).toBase64Encoding()) << path;

        EXPECT_EQ (everythingUnder (places.outside), "");
    }
}

TEST (BundleExtractor, EntryNamesAreJudgedOnTheirBytesAndAnArchiveWithARefusedNameWritesNothing)
{
    for (const auto& c : nameByteCases())
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        HandMadeZip().file ("flacs.txt", "samples/kick.flac\n")
                     .fileNamedBytes (c.bytes, "payload")
                     .file ("QVLManual.pdf", "%PDF")
                     .writeTo (places.archive);
        // A std::string path, so names that are not valid UTF-8 can be joined and read back as raw
        // bytes.
        const auto folder = places.folder.getFullPathName().toStdString();

        // Such names once had the framework's path check loop for good or overflow the stack.
        const auto result = withinBound ("the extraction", [&] { return places.extractWritten(); });

        // A name judged valid must install under exactly its bytes.
        if (c.verdict == NameBytes::Verdict::valid)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (contentAtRawPath (folder + "/" + c.bytes), "payload");
            continue;
        }

        EXPECT_EQ (result.getErrorMessage(), extractionRefusalOf (c));
        // Listed by raw bytes, so a name the framework could not turn into a String still shows up
        // here.
        EXPECT_EQ (rawPathsUnder (folder), std::vector<std::string>());
        EXPECT_EQ (everythingUnder (places.outside), "");
    }
}

TEST (BundleExtractor, AFolderEntryCarryingDataOrAFileEntryNamingTheFolderIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        std::function<void (HandMadeZip&)> addEntry;
        juce::String message;
    };

    // Folder entries must not carry data, and file entries must not resolve to the folder itself
    // ("." or "x/.."), whether or not they carry data.
    const Case cases[] = {
        { "a folder entry carrying data", [] (HandMadeZip& zip) { zip.folderHolding ("samples/", "data"); },
          StatusMessages::folderEntryCarriesData ("samples/") },
        { "./ carrying data", [] (HandMadeZip& zip) { zip.folderHolding ("./", "data"); },
          StatusMessages::folderEntryCarriesData ("./") },
        { "a file entry .", [] (HandMadeZip& zip) { zip.file (".", ""); },
          StatusMessages::entryNamesTheFolder (".") },
        { "a file entry . carrying data", [] (HandMadeZip& zip) { zip.file (".", "data"); },
          StatusMessages::entryNamesTheFolder (".") },
        { "a file entry x/..", [] (HandMadeZip& zip) { zip.file ("x/..", ""); },
          StatusMessages::entryNamesTheFolder ("x/..") },
        { "a file entry samples/.. carrying data", [] (HandMadeZip& zip) { zip.file ("samples/..", "data"); },
          StatusMessages::entryNamesTheFolder ("samples/..") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        HandMadeZip zip;
        zip.file ("flacs.txt", "samples/kick.flac\n");
        c.addEntry (zip);
        zip.file ("QVLManual.pdf", "%PDF");

        const auto result = places.extract (zip);

        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (everythingUnder (places.folder), "");
    }
}

namespace
{
    // Central headers of exactly 64 KiB: 46 bytes, the name, and an extra field making up the rest.
    constexpr juce::int64 longHeaderSize = 65536;

    /** flacs.txt and then one-byte samples, count entries in all, each with a 64 KiB central header;
        the last one's is longer by beyond bytes.
    */
    HandMadeZip longHeaders (int count, int beyond = 0)
    {
        HandMadeZip zip;

        for (int i = 0; i < count; ++i)
        {
            const auto name = i == 0 ? juce::String ("flacs.txt") : "samples/" + juce::String (i) + ".flac";
            // For "flacs.txt" (9 bytes) the extra field is 65536 − 46 − 9 = 65481, and for
            // "samples/1.flac" (14 bytes) it is 65476. The last header adds beyond, so with beyond
            // = 1 its whole header is 65537 bytes. Every value still fits the 16-bit field.
            const auto extra = longHeaderSize - 46 - (juce::int64) name.getNumBytesAsUTF8() + (i == count - 1 ? beyond : 0);
            // The list names samples/1.flac, the first sample entry; every sample holds "x".
            zip.file (name, i == 0 ? "samples/1.flac\n" : "x").withCentralExtraField ((juce::uint16) extra);
        }

        return zip;
    }

    // headersAtTheBound whole headers fill the bound exactly; the static_assert guarantees the
    // division leaves nothing over.
    constexpr int headersAtTheBound = (int) (ZipDirectory::maxDirectorySize / longHeaderSize);
    static_assert (ZipDirectory::maxDirectorySize % longHeaderSize == 0, "the rows below fill the bound with whole headers");
}

TEST (BundleExtractor, ADirectoryLargerThanQuenvaleReadsIsRefusedWithMemoryThatDoesNotGrowWithIt)
{
    struct Case
    {
        const char* what;
        HandMadeZip archive;
        juce::int64 directorySize;
    };

    // 2000 × 65536 = 131072000 bytes. The second row is exactly one byte past the bound, through
    // the last header's one extra byte.
    const Case cases[] = {
        { "2000 entries whose central headers carry 64 KiB extra fields", longHeaders (2000), 2000 * longHeaderSize },
        { "a directory one byte larger than the bound", longHeaders (headersAtTheBound, 1), headersAtTheBound * longHeaderSize + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ExtractionPlaces places;
        c.archive.writeTo (places.archive);

        const auto result = [&]
        {
            const AddressSpaceLimit limit (memoryHeadroom);
            return places.extractWritten();
        }();

        // The message gives both the directory's size and the bound, and the refusal happened
        // under the memory limit.
        EXPECT_EQ (result.getErrorMessage(), StatusMessages::directoryTooLarge (c.directorySize, ZipDirectory::maxDirectorySize));
        EXPECT_EQ (everythingUnder (places.folder), "");

        // The next bundle, an ordinary one, installs.
        EXPECT_TRUE (places.extract (HandMadeZip().file ("flacs.txt", "samples/kick.flac\n").file ("samples/kick.flac", "kick")).wasOk());
        EXPECT_EQ (everythingUnder (places.folder), "flacs.txt samples samples/kick.flac");
    }

    // Checks the message's wording once, with small numbers.
    EXPECT_EQ (StatusMessages::directoryTooLarge (20, 10), "The archive's central directory holds 20 bytes, more than the 10 that Quenvale reads");
}

TEST (BundleExtractor, ADirectoryRightAtTheBoundInstallsWithinTheMemoryBound)
{
    const ExtractionPlaces places;
    longHeaders (headersAtTheBound).writeTo (places.archive);

    const auto result = [&]
    {
        // Exactly at the bound, the directory is read and every entry installed, all under the 64
        // MiB limit.
        const AddressSpaceLimit limit (memoryHeadroom);
        return places.extractWritten();
    }();

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (contentOf (places.folder.getChildFile ("flacs.txt")), "samples/1.flac\n");
    // Every entry but flacs.txt is a sample: headersAtTheBound − 1 files under samples.
    EXPECT_EQ (places.folder.getChildFile ("samples").getNumberOfChildFiles (juce::File::findFiles), headersAtTheBound - 1);
    EXPECT_EQ (contentOf (places.folder.getChildFile ("samples/" + juce::String (headersAtTheBound - 1) + ".flac")), "x");
}

TEST (BundleExtractor, TheFrameworkAloneReadsADirectoryOfLongExtraFieldsWhole)
{
    // Why the directory's size is bounded: the framework reads all of it into memory.
    if (! AddressSpaceLimit::isMeaningful)
        GTEST_SKIP() << "a sanitizer's allocator: the limit means nothing there";

    const TemporaryFolder scratch;
    const auto archive = scratch.getFile().getChildFile ("tmp.zip");
    longHeaders (2000).writeTo (archive);

    const AddressSpaceLimit limit (memoryHeadroom);
    // The framework alone runs out of the limited address space on the 131072000-byte directory.
    EXPECT_THROW (juce::ZipFile zip (archive), std::bad_alloc);
}

TEST (BundleExtractor, OnAFolderThatIgnoresCaseAnEntryNamingTheArchiveInOtherLettersIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        HandMadeZip archive;
        juce::String refusedEntry;
    };

    struct Volume
    {
        const char* what;
        CaseInsensitiveDisk::Driver driver;
    };

    // The second driver gives "TMP.ZIP" an inode of its own: only the folder's listing shows it.
    const Volume volumes[] = {
        { "one identity for every spelling", CaseInsensitiveDisk::Driver::ownFolder },
        { "an inode for each spelling (fusefat)", CaseInsensitiveDisk::Driver::fusefat },
    };

    // Each refused name matches tmp.zip only when case is ignored: "TMP.ZIP", "Tmp.Zip", and
    // "tmp.ZIP" by way of "samples/..".
    const Case cases[] = {
        { "first", HandMadeZip().file ("TMP.ZIP", "not the archive").file ("flacs.txt", "list"), "TMP.ZIP" },
        { "last", HandMadeZip().file ("flacs.txt", "list").file ("samples/kick.flac", "kick").file ("Tmp.Zip", "x"), "Tmp.Zip" },
        { "by way of a folder and ..", HandMadeZip().file ("flacs.txt", "list").file ("samples/../tmp.ZIP", "x"), "samples/../tmp.ZIP" },
    };

    // Every case runs on every volume kind, and a kind that cannot be mounted is skipped with a
    // note.
    for (const auto& volume : volumes)
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (volume.what) + ", " + c.what);

        if (! CaseInsensitiveDisk::isAvailable (volume.driver))
        {
            std::cout << CaseInsensitiveDisk::unavailableNote;
            continue;
        }

        const TemporaryFolder scratch;
        // The scoped disk mounts a case-insensitive volume at "volume", backed by "backing", for
        // the rest of this iteration.
        const CaseInsensitiveDisk disk (scratch.getFile().getChildFile ("volume"), scratch.getFile().getChildFile ("backing"), volume.driver);
        ASSERT_TRUE (disk.isMounted());
        const auto folder = scratch.getFile().getChildFile ("volume/qvl");
        const auto archive = folder.getChildFile ("tmp.zip");
        c.archive.writeTo (archive);
        // Checks that the mounted folder really ignores case, since the test means nothing
        // otherwise.
        ASSERT_TRUE (folder.getChildFile ("TMP.ZIP").existsAsFile()) << "the folder does not ignore case";
        expectRefusedAsTheArchive (archive, folder, c.refusedEntry);

        // The next bundle, an ordinary one, installs there.
        HandMadeZip().file ("flacs.txt", "samples/kick.flac\n").file ("samples/kick.flac", "kick").writeTo (archive);
        EXPECT_TRUE (BundleExtractor (archive).extractTo (folder).wasOk());
        EXPECT_EQ (everythingUnder (folder), "flacs.txt samples samples/kick.flac tmp.zip");
        EXPECT_EQ (contentOf (folder.getChildFile ("samples/kick.flac")), "kick");
    }
}
