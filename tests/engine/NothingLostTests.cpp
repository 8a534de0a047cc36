// Faults a user's machine meets, each run as a whole installation job against the test content
// server: the message the user reads, the counters, and the files. Nothing may be lost: every
// sample of an installed bundle ends as its FLAC source or as a complete, exact WAV file; the
// user's files beside the installation folder stay as they were; and once the fault is gone, the
// next run completes the library.

#include "DownloadThread.h"
#include "StatusMessages.h"
#include "ZipDirectory.h"

#include "AddressSpaceLimit.h"
#include "CaseInsensitiveDisk.h"
#include "FileSizeLimit.h"
#include "FlacFixtures.h"
#include "HandMadeZip.h"
#include "JobUnderTest.h"
#include "RootedFolderArchive.h"
#include "SmallDisk.h"
#include "TemporaryFolder.h"
#include "TestContentServer.h"
#include "TestFiles.h"
#include "TestLibrary.h"
#include "WithinBound.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
    /** Everything under a folder: each file's bytes, each folder, each symbolic link's target. */
    using TreeSnapshot = std::map<juce::String, juce::String>;

    // Walks root recursively without following links, so a link is recorded by its target and
    // never by what lies behind it. File contents are stored as Base64 text so that two snapshots
    // compare byte for byte with ==. Keys are paths relative to root.
    TreeSnapshot snapshotOf (const juce::File& root)
    {
        TreeSnapshot tree;

        for (const auto& item : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                     juce::File::FollowSymlinks::no))
        {
            const auto path = item.getRelativePathFrom (root);

            if (item.isSymbolicLink())
                tree[path] = "link to " + item.getLinkedTarget().getFullPathName();
            else if (item.isDirectory())
                tree[path] = "folder";
            else
            {
                juce::MemoryBlock bytes;
                item.loadFileAsData (bytes);
                tree[path] = "file " + bytes.toBase64Encoding();
            }
        }

        return tree;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** The bytes of one entry of a zip archive. */
    juce::MemoryBlock entryOf (const juce::File& archive, const juce::String& name)
    {
        juce::ZipFile zip (archive);
        juce::MemoryBlock bytes;

        // If no stream can be made for the name, the block comes back empty.
        if (const std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry (zip.getIndexOfFileName (name)) })
            in->readIntoMemoryBlock (bytes);

        return bytes;
    }

    /** Rewrites an archive with one entry's bytes replaced, every other entry as it was. */
    void replaceEntry (const juce::File& archive, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        // Every entry is read back while the archive is still open, in its original order, and
        // added at compression level 0 with the current time. The inner scope closes the ZipFile
        // before the file is deleted and written anew.
        juce::ZipFile::Builder builder;

        {
            juce::ZipFile zip (archive);

            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const auto entryName = zip.getEntry (i)->filename;
                // Kept entries are read through entryOf, which opens the archive a second time for
                // each of them.
                auto content = entryName == name ? bytes : entryOf (archive, entryName);
                builder.addEntry (new juce::MemoryInputStream (std::move (content)), 0, entryName, juce::Time::getCurrentTime());
            }
        }

        archive.deleteFile();
        juce::FileOutputStream out (archive);
        // ASSERT_TRUE in a void helper ends only this function on failure; the calling test goes
        // on with the failure recorded.
        ASSERT_TRUE (out.openedOk() && builder.writeToStream (out, nullptr));
    }

    /** Writes text as it stands: the framework would write Windows line ends by default. */
    bool writeText (const juce::File& file, const juce::String& text)
    {
        // The two false flags write plain bytes without a Unicode header, and "\n" is the line
        // end. The parent folder is made first, so a path under a folder that does not exist yet
        // still works.
        return file.getParentDirectory().createDirectory() && file.replaceWithText (text, false, false, "\n");
    }

    juce::File wavFileOf (const juce::File& source)
    {
        return source.withFileExtension ("wav");
    }

    int bundleOf (const juce::String& flacPath)
    {
        // For "samples/bundle2/take1.flac" the text after "samples/bundle" is "2/take1.flac",
        // which reads as 2. A path without that prefix gives an empty string and so 0, which
        // counts as installed whatever the bound.
        return flacPath.fromFirstOccurrenceOf ("samples/bundle", false, false).getIntValue();
    }

    juce::var trustedConfig (const TestLibrary& library)
    {
        return configWithInfo (library.bundleInfo());
    }
}

//==============================================================================
class NothingLost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test fails at once unless TestContentServer reports that it runs inside the
        // sandbox.
        ASSERT_TRUE (TestContentServer::isSandboxed()) << "run these tests through run-in-sandbox";
    }

    /** The user's own files beside the installation folder: they must never change. Planted
        once the folder that holds them is mounted, where a test mounts one.
    */
    void plantSentinel()
    {
        ASSERT_TRUE (writeText (sentinel.getChildFile ("notes.txt"), "the user's own notes\n"));
        ASSERT_TRUE (writeText (sentinel.getChildFile ("flacs.txt"), "samples/bundle1/take1.flac\n"));
        const auto flac = sentinel.getChildFile ("samples/bundle1/take1.flac");
        flac.getParentDirectory().createDirectory();
        // A FLAC file at a path the library also uses, with a list beside it naming that path, so
        // that reading or deleting through a path that left the installation folder would show in
        // the snapshot.
        ASSERT_TRUE (FlacFixtures::writeFlac (flac, TestLibrary::format, FlacFixtures::loudNoise (2, 500, 16, 99)));
        sentinelBefore = snapshotOf (sentinel);
        // Five entries: the two text files, the FLAC file, and its folders samples and
        // samples/bundle1.
        ASSERT_EQ (sentinelBefore.size(), 5u);
    }

    /** The sentinel is unchanged, and every sample of the first installedBundles bundles is
        there as its FLAC source or as a complete WAV file holding exactly its samples.
        Paths in damaged were delivered damaged: the test checks those itself.
    */
    void expectNothingLost (const TestLibrary& library, int installedBundles, const juce::StringArray& damaged = {})
    {
        // The snapshot is compared whole, so any file, folder or link beside the installation that
        // was added, removed or changed fails here.
        EXPECT_EQ (snapshotOf (sentinel), sentinelBefore) << "the folder beside the installation changed";

        for (const auto& path : library.flacPaths())
        {
            // Bundles past installedBundles are skipped, and so are the damaged paths, whose files
            // no longer hold the library's samples.
            if (bundleOf (path) > installedBundles || damaged.contains (path))
                continue;

            const auto source = install.getChildFile (path);
            const auto& samples = library.samplesOf (path);
            // A file counts as its source only if it decodes to exactly the library's samples. The
            // WAV file counts only if the decoder names it a WAV file and it holds those same
            // samples, so a cut-off or header-only WAV file never counts.
            const bool asSource = source.existsAsFile() && FlacFixtures::decode (source).samples == samples;
            const auto wav = FlacFixtures::decode (wavFileOf (source));
            const bool asWav = wav.formatName == "WAV file" && wav.samples == samples;

            EXPECT_TRUE (asSource || asWav) << path << " is neither its source nor its exact WAV file";
        }
    }

    /** The whole library is installed, as WAV files when converted, and nothing else is there. */
    void expectComplete (const TestLibrary& library, bool converted, const juce::StringArray& alsoThere = {})
    {
        // installedPaths gives what the library should leave, with WAV names when converted. Any
        // alsoThere entries, such as a link the test made, are added and the list is sorted
        // case-sensitively before the whole folder is compared.
        auto expected = library.installedPaths (converted);
        expected.addArray (alsoThere);
        expected.sort (false);
        EXPECT_EQ (everythingUnder (install), expected);
        // With the largest int as the bound, every bundle is checked.
        expectNothingLost (library, std::numeric_limits<int>::max());
    }

    /** Runs the job again with a working server, as the user's next click does, and expects the
        library to be complete with the final message.
    */
    void expectTheNextRunCompletes (JobUnderTest& job, const TestLibrary& library, const juce::StringArray& alsoThere = {})
    {
        // A new server with the trusted configuration runs only for the length of this call, and
        // the same job object runs again, as it does after a failed run.
        TestContentServer server (served, trustedConfig (library));
        job.run();

        EXPECT_EQ (job.text(), StatusMessages::doneDownloading (folder));
        EXPECT_EQ (job.done(), 2);
        // done 2 and converted equal to the library's file count are the counters of a finished
        // library.
        EXPECT_EQ (job.converted(), library.fileCount());
        expectComplete (library, true, alsoThere);
    }

    // Members are built in declaration order, so scratch exists before the File members below are
    // derived from it. served is what the test server hands out, install is the qvl folder under
    // Data, sentinel is the user's folder beside it, and folder is the installation path as the
    // messages show it.
    TemporaryFolder scratch;
    const juce::File served = scratch.getFile().getChildFile ("served");
    const juce::File data = scratch.getFile().getChildFile ("Data");
    const juce::File install = data.getChildFile ("qvl");
    const juce::File sentinel = data.getChildFile ("sentinel");
    const juce::String folder = install.getFullPathName();
    TreeSnapshot sentinelBefore;
};

//==============================================================================
TEST_F (NothingLost, ADiskThatFillsUpInEachPhaseLosesNothingAndTheNextRunCompletes)
{
    enum class Phase { download, extraction, conversion };

    struct Case
    {
        const char* what;
        Phase phase;
    };

    for (const auto& c : { Case { "during a download", Phase::download },
                           Case { "during an extraction", Phase::extraction },
                           Case { "during the conversion", Phase::conversion } })
    {
        SCOPED_TRACE (c.what);
        // Each case builds its library anew from an empty served folder.
        served.deleteRecursively();
        const TestLibrary library (served, { 2, 2, 60000, true, true });
        const auto zip = library.bundle (1).getSize();
        // One WAV file is taken as 60000 × 4 = 240000 bytes.
        const auto wav = (juce::int64) 60000 * 4;
        // Worked sizes for a bundle 1 of 300 KiB: the download case gets 150 KiB, less than the
        // archive, and the extraction case 450 KiB, the archive plus room for some of its files.
        // The conversion case gets both archives plus 360000 bytes, one and a half WAV files. Each
        // total is cut to whole KiB.
        const auto installed = library.bundle (1).getSize() + library.bundle (2).getSize();

        // Too small for the first archive; for the first archive and its files; for the whole
        // download but not for two WAV files beside the rest of the sources.
        const auto kilobytes = (int) ((c.phase == Phase::download     ? zip / 2
                                       : c.phase == Phase::extraction ? zip + zip / 2
                                                                      : installed + wav + wav / 2) / 1024);
        // The small disk is mounted on Data, so install and sentinel both lie on it and share its
        // space.
        SmallDisk disk (data, kilobytes);
        ASSERT_TRUE (disk.isMounted());
        // Planted after the mount, so the sentinel sits on the small disk and not under the mount
        // point.
        plantSentinel();

        TestContentServer server (served, trustedConfig (library));
        JobUnderTest job (install, wavFormat);
        job.run();

        const auto log = withoutDots (job.text());

        if (c.phase == Phase::download)
        {
            // The expected log ends with failedAt for bundle 1 of 2 and the download task's
            // failure, and no bundle counts as done.
            EXPECT_EQ (log, logOfBundles (folder, 1, 0, 2) + failedAt (1, 2, StatusMessages::downloadTaskFailed));
            EXPECT_EQ (job.done(), 0);
        }
        else if (c.phase == Phase::extraction)
        {
            const auto failure = logOfBundles (folder, 1, 0, 2) + StatusMessages::downloadingBundle ("qvl", 1, 2)
                                 + StatusMessages::decompressingBundle + StatusMessages::extractFailed + "Incomplete file ";
            EXPECT_TRUE (log.startsWith (failure)) << log;
            // The byte count in the middle depends on where the disk filled, so only the start and
            // end of the log are fixed.
            EXPECT_TRUE (log.endsWith (juce::String (" bytes written") + StatusMessages::bundleFailed)) << log;
            EXPECT_EQ (job.done(), 0);
        }
        else
        {
            // The disk filled while a WAV file was written; that file's source stays.
            const auto failed = job.converted();
            // converted counts the files finished before the one whose WAV file failed, so that
            // file is flacPaths()[failed]. Each file is worth 25 per cent, so with failed at 1 the
            // log reads 25.0 before the write error.
            ASSERT_TRUE (failed >= 1 && failed < library.fileCount()) << log;
            const auto source = install.getChildFile (library.flacPaths()[failed]);
            EXPECT_EQ (log, StatusMessages::conversionProgress (juce::String (failed * 25) + ".0")
                                + StatusMessages::errorWriting (wavFileOf (source).getFullPathName()));
            EXPECT_TRUE (source.existsAsFile());
            EXPECT_EQ (job.done(), 2);
        }

        // Only the bundles the job counts as done are checked: 0 after a download or extraction
        // failure, 2 after a conversion failure.
        expectNothingLost (library, job.done());
        // The server stops before the disk grows, and before expectTheNextRunCompletes starts its
        // own server on the same served folder.
        server.stop();

        // Space is freed; the next run picks up where this one failed.
        ASSERT_TRUE (disk.resize (16 * 1024));
        expectTheNextRunCompletes (job, library);
    }
}

//==============================================================================
TEST_F (NothingLost, ASourceThatCannotBeConvertedStopsTheConversionThereEveryTimeAndLosesNothing)
{
    const juce::String badPath ("samples/bundle2/take1.flac");   // third of four in the list: 50.0%

    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> damage;
        std::function<juce::String (const juce::File& source)> message;
    };

    const auto cutShort = [] (const juce::MemoryBlock& good)
    {
        // Keeps the first six tenths of the bytes: 1000 bytes become 600.
        return juce::MemoryBlock (good.getData(), good.getSize() * 6 / 10);
    };
    const auto bitFlipped = [] (const juce::MemoryBlock& good)
    {
        auto bytes = good;
        // Flips the 0x10 bit of the middle byte; the length stays the same.
        bytes[bytes.getSize() / 2] = (char) (bytes[bytes.getSize() / 2] ^ 0x10);
        return bytes;
    };
    const auto garbage = [] (const juce::MemoryBlock&)
    {
        const juce::String text ("<html><body>not a sound at all</body></html>\n");
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };
    // Each depth gives a damage function that ignores the good bytes and delivers a whole FLAC
    // file of that depth, holding 2000 frames of noise. Its bytes are read before the staging
    // folder goes out of scope.
    const auto ofDepth = [] (int bits)
    {
        return [bits] (const juce::MemoryBlock&)
        {
            TemporaryFolder staging;
            const auto file = staging.getFile().getChildFile ("odd.flac");
            EXPECT_TRUE (FlacFixtures::writeFlacOfAnyDepth (file, { 44100.0, 2, bits }, FlacFixtures::loudNoise (2, 2000, bits, 5)));
            return bytesOf (file);
        };
    };
    const auto couldNotDecode = [] (const juce::File& source) { return StatusMessages::couldNotDecode (source.getFullPathName()); };
    const auto couldNotRead = [] (const juce::File& source) { return StatusMessages::couldNotRead (source.getFullPathName()); };
    const auto thirtyTwoBits = [] (const juce::File& source) { return StatusMessages::samplesNotSupported (source.getFullPathName(), 32, false); };

    const Case cases[] = {
        { "a truncated FLAC file", cutShort, couldNotDecode },
        { "a FLAC file with one bit flipped", bitFlipped, couldNotDecode },
        { "garbage with a FLAC name", garbage, couldNotRead },
        { "a 32-bit FLAC file", ofDepth (32), thirtyTwoBits },
    };

    // Planted once for all cases, and every case must leave it unchanged.
    plantSentinel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // install and served are both wiped so that each case starts with nothing installed and a
        // freshly built library.
        install.deleteRecursively();
        served.deleteRecursively();
        const TestLibrary library (served, {});
        // good holds the entry's real bytes, used both as input to the damage and for the repair
        // at the end.
        const auto good = entryOf (library.bundle (2), badPath);
        const auto delivered = c.damage (good);
        // Only bundle 2 changes: badPath's entry is replaced by the damaged bytes, which are kept
        // to compare with the file on disk.
        replaceEntry (library.bundle (2), badPath, delivered);
        const auto source = install.getChildFile (badPath);

        JobUnderTest job (install, wavFormat);

        // The same stop at the same file, run after run: the file is never deleted or counted.
        for (int run = 1; run <= 2; ++run)
        {
            // The second run starts from what the first run left, so it also shows that a stopped
            // conversion leaves nothing that changes the next attempt.
            SCOPED_TRACE ("run " + std::to_string (run));
            TestContentServer server (served, trustedConfig (library));
            job.run();

            // Two sources come before badPath in the list, so converted stays at 2 and progress
            // reads 50.0 when the failure is logged.
            EXPECT_EQ (job.text(), StatusMessages::conversionProgress ("50.0") + c.message (source));
            EXPECT_EQ (job.done(), 2);
            EXPECT_EQ (job.converted(), 2);
            EXPECT_EQ (bytesOf (source), delivered);
            EXPECT_FALSE (wavFileOf (source).exists());
            // badPath is passed as damaged because its bytes no longer decode to the library's
            // samples.
            expectNothingLost (library, 2, { badPath });
        }

        // A sound copy of the file in its place, and the next run completes the library.
        ASSERT_TRUE (source.replaceWithData (good.getData(), good.getSize()));
        expectTheNextRunCompletes (job, library);
    }
}

TEST_F (NothingLost, LeftoversOfAnInterruptedConversionAreRepairedByTheNextRun)
{
    plantSentinel();
    const TestLibrary library (served, {});
    // The first run keeps the FLAC format, so both bundles install with their sources and nothing
    // is converted yet.
    JobUnderTest job (install, flacFormat);

    {
        TestContentServer server (served, trustedConfig (library));
        job.run();
        ASSERT_EQ (job.done(), 2);
    }

    const auto& paths = library.flacPaths();
    const auto first = install.getChildFile (paths[0]);
    const auto second = install.getChildFile (paths[1]);
    const auto third = install.getChildFile (paths[2]);

    // As an end in the middle of the conversion leaves them: the first file converted and its
    // source deleted before the count was kept; a WAV file cut off beside the second's source;
    // a WAV file of nothing but a header beside the third's.
    ASSERT_TRUE (FlacFixtures::writeWav (wavFileOf (first), TestLibrary::format, library.samplesOf (paths[0])));
    ASSERT_TRUE (first.deleteFile());
    ASSERT_TRUE (FlacFixtures::writeWav (wavFileOf (second), TestLibrary::format, library.samplesOf (paths[1])));
    const auto whole = bytesOf (wavFileOf (second));
    // Keeps half the bytes of a complete WAV file.
    ASSERT_TRUE (wavFileOf (second).replaceWithData (whole.getData(), whole.getSize() / 2));
    // noSamples gives a WAV file that holds a header and no samples.
    ASSERT_TRUE (FlacFixtures::writeWav (wavFileOf (third), TestLibrary::format, FlacFixtures::noSamples (2)));
    // Before the repair no sample is lost: the first is its complete WAV file, and the second and
    // third are still their sources.
    expectNothingLost (library, 2);

    {
        // The format switches to WAV under the job's stateLock, so the next run converts the
        // remaining sources and replaces the partial WAV files.
        const juce::ScopedLock sl (job.job.stateLock);
        job.job.outputFormat = wavFormat;
    }

    expectTheNextRunCompletes (job, library);
}

TEST_F (NothingLost, ListLinesLeadingOutOfTheFolderReadAndDeleteNothingThere)
{
    plantSentinel();
    // The sentinel's own FLAC file, which each escaping line names.
    const auto outsideFlac = sentinel.getChildFile ("samples/bundle1/take1.flac");

    struct Case
    {
        const char* what;
        juce::String line;
    };

    const Case cases[] = {
        { "by ..", "../sentinel/samples/bundle1/take1.flac" },
        { "by an absolute path", outsideFlac.getFullPathName() },
        { "through a symbolic link inside the folder", "linked/samples/bundle1/take1.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        install.deleteRecursively();
        served.deleteRecursively();
        const TestLibrary library (served, {});
        const auto list = entryOf (library.bundle (1), TestLibrary::listName);
        // The escaping line goes first, ahead of the library's own list, so the conversion meets
        // it before any real file.
        const auto withEscape = c.line + "\n" + list.toString();
        // The list entry in bundle 1 is replaced, and the original list is kept to mend the
        // installed copy later.
        replaceEntry (library.bundle (1), TestLibrary::listName, juce::MemoryBlock (withEscape.toRawUTF8(), withEscape.getNumBytesAsUTF8()));

        // A link that the user (or anything else) made inside the folder, to the folder beside it.
        install.createDirectory();
        const auto link = install.getChildFile ("linked");
        // createSymbolicLink is called on the target: install/linked now leads to the sentinel
        // folder, which the third case's line passes through.
        ASSERT_TRUE (sentinel.createSymbolicLink (link, true));

        JobUnderTest job (install, wavFormat);

        {
            TestContentServer server (served, trustedConfig (library));
            job.run();
        }

        // The line names its file as the folder, "/" and the line make it; that file lies outside.
        const juce::File named (folder + "/" + c.line);
        // Progress reads 0.0 because the job stops at the first line, before converting anything,
        // with couldNotOpen naming the joined path.
        EXPECT_EQ (job.text(), StatusMessages::conversionProgress ("0.0") + StatusMessages::couldNotOpen (named.getFullPathName()));
        EXPECT_EQ (job.done(), 2);
        EXPECT_EQ (job.converted(), 0);
        // The link the user made is neither removed nor replaced.
        EXPECT_TRUE (link.isSymbolicLink());
        expectNothingLost (library, 2);

        // With the list mended, the next run converts everything.
        ASSERT_TRUE (install.getChildFile (TestLibrary::listName).replaceWithData (list.getData(), list.getSize()));
        // The link stays in the folder, so the complete folder holds linked beside the library's
        // files.
        expectTheNextRunCompletes (job, library, { "linked" });
    }
}

//==============================================================================
TEST_F (NothingLost, AServerThatCannotGiveTheBundleInformationEndsTheJobAtOnceWithinABound)
{
    using Certificate = TestContentServer::Certificate;

    // The padding is 64 × 1 MiB of x inside a JSON string, written straight to a file that the
    // server sends as the body, so the test never holds it in memory.
    const auto enormous = scratch.getFile().getChildFile ("enormous.json");
    {
        juce::FileOutputStream out (enormous);
        ASSERT_TRUE (out.openedOk());
        out << R"({"res":1,"bundlecount":2,"filecount":4,"pad":")";

        for (int i = 0; i < 64; ++i)
            out << juce::String::repeatedString ("x", 1024 * 1024);

        out << R"("})";
    }

    // 400000 opening brackets, then 400000 closing ones: a parser that recursed once per bracket
    // would go 400000 levels deep.
    const auto deeplyNested = R"({"res":1,"bundlecount":2,"filecount":4,"n":)" + juce::String::repeatedString ("[", 400000)
                              + juce::String::repeatedString ("]", 400000) + "}";

    struct Case
    {
        const char* what;
        std::optional<Certificate> certificate;   // none: no server at all
        juce::var getBundleInfo;                  // the endpoint's behaviour
    };

    // Makes a one-property object, used both for the endpoint's behaviour and for the endpoints
    // object that wraps it.
    auto behaviour = [] (const juce::String& property, const juce::var& value)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty (property, value);
        return juce::var (object.release());
    };

    // Each case must end the same way: the contacting-server line followed by
    // couldNotContactServer, zero counters, and no installation folder.
    const Case cases[] = {
        { "the connection is refused", std::nullopt, {} },
        { "a self-signed certificate", Certificate::untrusted, {} },
        { "an expired certificate", Certificate::expired, {} },
        { "a certificate for another host", Certificate::otherHost, {} },
        { "a server that never answers", Certificate::trusted, behaviour ("hang", "after_request") },
        { "an enormous answer", Certificate::trusted, behaviour ("body_file", enormous.getFullPathName()) },
        { "a deeply nested answer", Certificate::trusted, behaviour ("body", deeplyNested) },
    };

    plantSentinel();
    const TestLibrary library (served, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JobUnderTest job (install, wavFormat);

        {
            // No certificate means no server at all, so the connection is refused.
            std::unique_ptr<TestContentServer> server;

            if (c.certificate.has_value())
            {
                auto config = trustedConfig (library);

                // Only cases with a behaviour replace the endpoints; the certificate cases serve
                // the usual information and differ only in the certificate.
                if (! c.getBundleInfo.isVoid())
                    config.getDynamicObject()->setProperty ("endpoints", behaviour ("getbundleinfo", c.getBundleInfo));

                server = std::make_unique<TestContentServer> (served, config, *c.certificate);
            }

            // getMillisecondCounter is a 32-bit unsigned count, so the difference stays right even
            // if the counter wraps once during the run.
            const auto started = juce::Time::getMillisecondCounter();
            job.run();

            // The platform client's connection time-out bounds the silent server.
            EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
        }

        EXPECT_EQ (job.text(), juce::String (StatusMessages::contactingServer) + StatusMessages::couldNotContactServer);
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (job.converted(), 0);
        // Not even the installation folder is created.
        EXPECT_FALSE (install.exists());
        expectNothingLost (library, 0);

        expectTheNextRunCompletes (job, library);
        // Removed again so that the next case also starts with no installation folder.
        install.deleteRecursively();
    }
}

TEST_F (NothingLost, ABundleThatFailsEndsTheJobWithItsMessageTouchesNothingOutsideAndTheNextRunCompletes)
{
    plantSentinel();
    // The absolute path of the sentinel's notes, used as an entry name in one case.
    const auto sentinelNotes = sentinel.getChildFile ("notes.txt").getFullPathName();

    struct Case
    {
        const char* what;
        const char* answer;              // the behaviour of bundle 2's answer, or nothing
        std::function<void (const juce::File& archive)> archive;   // what bundle 2 holds, or nothing
        juce::String failure;
    };

    // Writes an HTML page where the archive should be.
    const auto page = [] (const juce::File& archive) { writeText (archive, "<html><body>Service unavailable</body></html>\n"); };
    const auto firstHalf = [] (const juce::File& archive)
    {
        const auto whole = bytesOf (archive);
        archive.replaceWithData (whole.getData(), whole.getSize() / 2);
    };
    const auto outsideEntry = [] (const juce::String& name)
    {
        return afterDownload (juce::String (StatusMessages::extractFailed) + "Entry " + name + " is outside the target directory");
    };
    const auto linkRefused = [] (const juce::String& entry)
    {
        return afterDownload (StatusMessages::extractFailed + StatusMessages::symbolicLinkRefused (entry));
    };
    // An error page, a body without length that is cut short, an HTML file and a half archive all
    // end as a corrupt archive. Only a body short of its declared length fails as a download.
    const auto corrupt = afterDownload (StatusMessages::corruptArchive);

    const Case cases[] = {
        // What the server answers
        { "a 500 error page", R"({ "status": 500, "content_type": "text/html", "body": "<html>Internal Server Error</html>" })", {}, corrupt },
        { "a 404 error page", R"({ "status": 404, "content_type": "text/html", "body": "<html>Not Found</html>" })", {}, corrupt },
        // Without a length nothing tells a cut-off body from a whole one: the archive tells.
        { "a body without length that breaks off", R"({ "content_length": false, "truncate_after": 3000 })", {}, corrupt },
        { "a body that breaks off short of its length", R"({ "truncate_after": 3000 })", {}, StatusMessages::downloadTaskFailed },
        // What the archive holds
        { "an HTML page in place of the archive", nullptr, page, corrupt },
        { "an archive cut in half", nullptr, firstHalf, corrupt },
        { "an entry leading out by ..", nullptr,
          [] (const juce::File& archive) { HandMadeZip().file ("../sentinel/notes.txt", "overwritten").writeTo (archive); },
          outsideEntry ("../sentinel/notes.txt") },
        { "an entry with an absolute path", nullptr,
          [sentinelNotes] (const juce::File& archive) { HandMadeZip().file (sentinelNotes, "overwritten").writeTo (archive); },
          outsideEntry (sentinelNotes) },
        { "a dangling link, then a file of the same name", nullptr,
          [] (const juce::File& archive)
          {
              // The link comes first and the file after it has the same name, so writing that file
              // would go through the link to sentinel/new.txt; the expected failure names the
              // link.
              HandMadeZip().symbolicLink ("samples/bundle2/take1.flac", "../../../sentinel/new.txt")
                           .file ("samples/bundle2/take1.flac", "written through the link").writeTo (archive);
          },
          linkRefused ("samples/bundle2/take1.flac") },
        { "a link to a system file", nullptr,
          [] (const juce::File& archive) { HandMadeZip().symbolicLink ("samples/passwd", "/etc/passwd").writeTo (archive); },
          linkRefused ("samples/passwd") },
        { "a linked folder, then a file inside it", nullptr,
          [] (const juce::File& archive)
          {
              // A link to the sentinel folder, then a file whose path runs through that link.
              HandMadeZip().symbolicLink ("samples/out", "../../sentinel").file ("samples/out/notes.txt", "overwritten").writeTo (archive);
          },
          linkRefused ("samples/out") },
    };

    const TestLibrary library (served, {});
    // A copy of the good bundle 2, written back after each case.
    const auto good = bytesOf (library.bundle (2));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        install.deleteRecursively();
        JobUnderTest job (install, wavFormat);
        auto config = trustedConfig (library);

        // answer replaces how the server delivers /qvl2.zip; the archive cases instead rewrite
        // bundle 2's file where it is served from.
        if (c.answer != nullptr)
        {
            auto bundles = std::make_unique<juce::DynamicObject>();
            bundles->setProperty ("/qvl2.zip", juce::JSON::parse (c.answer));
            config.getDynamicObject()->setProperty ("bundles", juce::var (bundles.release()));
        }

        if (c.archive)
            c.archive (library.bundle (2));

        {
            TestContentServer server (served, config);
            job.run();
        }

        // Bundle 2 fails after bundle 1, and the done and converted counters both stay at 0.
        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 1, 2) + failedAt (2, 2, c.failure));
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (job.converted(), 0);
        // An entry resolved one level above install would land in Data, so no samples folder may
        // appear there.
        EXPECT_FALSE (data.getChildFile ("samples").exists());
        // Only bundle 1's samples are checked, along with the unchanged sentinel.
        expectNothingLost (library, 1);

        ASSERT_TRUE (library.bundle (2).replaceWithData (good.getData(), good.getSize()));
        expectTheNextRunCompletes (job, library);
    }
}

TEST_F (NothingLost, HostileBundlesFailNamingWhatWasWrongChangeNothingOutsideAndTheNextRunCompletes)
{
    plantSentinel();
    const TestLibrary library (served, {});
    const auto good = bytesOf (library.bundle (2));
    const juce::String firstEntry ("samples/bundle2/take1.flac");

    // A folder that the user moved out of the installation: linked back into it in every run, and
    // in one run in place of the folder that bundle 2 fills.
    const auto moved = data.getChildFile ("moved");
    // The moved folder holds one file, and its snapshot must be the same after every case.
    ASSERT_TRUE (writeText (moved.getChildFile ("take1.flac"), "the user's moved sample\n"));
    const auto movedBefore = snapshotOf (moved);
    // Where bundle 2's files go; the first case puts a link to moved in its place.
    const auto linkedFolder = install.getChildFile ("samples/bundle2");

    // 256 MB that is no archive, taking no disk space where it is served from. Where the memory
    // limit means nothing (under a sanitizer), a small body tells the same and downloads in time.
    const juce::int64 memoryHeadroom = 128 * 1024 * 1024;
    const auto largeBody = scratch.getFile().getChildFile ("large.bin");
    {
        // 256 MiB when the address space limit takes effect, else 4 MiB; seeking to size − 1 and
        // writing one byte gives the file that length.
        const auto size = AddressSpaceLimit::isMeaningful ? 2 * memoryHeadroom : 4 * 1024 * 1024;
        juce::FileOutputStream out (largeBody);
        ASSERT_TRUE (out.openedOk() && out.setPosition (size - 1));
        out << "x";
    }

    // 70000 entries exceed the 65535 a plain end record can count. The first is firstEntry and the
    // rest are empty files numbered 1 to 69999, with zip64 records as the caller asks.
    const auto manyEntries = [&firstEntry] (HandMadeZip::Zip64 records)
    {
        HandMadeZip zip;

        for (int i = 0; i < 70000; ++i)
            zip.file (i == 0 ? firstEntry : "samples/bundle2/" + juce::String (i) + ".flac", "");

        return zip.withZip64 (records);
    };

    // Padding that the framework, reading the directory whole, would hold beside the body it downloads.
    const auto padding = AddressSpaceLimit::isMeaningful ? 2 * memoryHeadroom : 4 * 1024 * 1024;

    // bundle 2's first sample as `zip` compresses it with these options, in a folder of its own.
    const auto zipped = [&] (const juce::StringArray& options)
    {
        // options is copied into the maker. The maker writes 2000 × "a sample ", 18000 bytes, as
        // bundle 2's only file and zips the staging folder into the archive.
        return [&, options] (const juce::File& archive)
        {
            const auto staging = scratch.getFile().getChildFile ("staging");
            staging.deleteRecursively();
            ASSERT_TRUE (writeText (staging.getChildFile (firstEntry), juce::String::repeatedString ("a sample ", 2000)));
            archive.deleteFile();
            ASSERT_TRUE (ZipTools::zipOfFolder (staging, archive, options));
        };
    };

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& archive)> prepare;   // bundle 2 and the folder
        juce::String failure;                                       // what follows "Decompressing bundle"
        juce::StringArray leftInFolder;                             // besides bundle 1 and the link
        juce::var answer = {};                                      // bundle 2's answer, if not the file
        juce::int64 memoryHeadroom = 0;                             // a limit on the address space, if not 0
        juce::int64 fileSizeLimit = 0;                              // a limit on every file written, if not 0
    };

    const auto extractFailed = [] (const juce::String& error) { return StatusMessages::extractFailed + error; };

    // Worked values: 70000 kept in a 16-bit count wraps to 70000 − 65536 = 4464, and 12 is the zip
    // method number for bzip2. In the last case the download stays as tmp.zip, the one entry left
    // beyond bundle 1 and the link.
    const Case cases[] = {
        { "a linked parent folder with a file of the entry's name behind it",
          [&] (const juce::File&)
          {
              linkedFolder.getParentDirectory().createDirectory();
              // Bundle 2's folder becomes a link to moved, where a take1.flac already lies, so
              // extracting firstEntry would write into moved.
              ASSERT_TRUE (moved.createSymbolicLink (linkedFolder, true));
          },
          extractFailed (StatusMessages::symbolicLinkInTheWay (firstEntry, linkedFolder.getFullPathName())),
          { "samples/bundle2" } },
        { "one flipped byte in a stored sample",
          [&] (const juce::File& archive) { ASSERT_TRUE (flipBitInside (archive, entryOf (archive, firstEntry))); },
          extractFailed (StatusMessages::entryDamaged (firstEntry)),
          { "samples/bundle2" } },
        // 64 MB inflated from 64 KB: the limit on the file size stops an extraction that writes more.
        { "an entry that inflates far beyond its declared 100 bytes",
          [&] (const juce::File& archive)
          {
              // A zero-filled 64 MiB body whose header declares 100 bytes; the 16 MiB file size
              // limit set for this case stops the write long before 64 MiB.
              HandMadeZip().deflated (firstEntry, juce::MemoryBlock (64 * 1024 * 1024, true), 100).writeTo (archive);
          },
          extractFailed (StatusMessages::entryLongerThanDeclared (firstEntry, 100)),
          { "samples/bundle2" }, {}, 0, 16 * 1024 * 1024 },
        { "70000 entries, with a zip64 end record",
          [&] (const juce::File& archive) { manyEntries (HandMadeZip::Zip64::whenNeeded).writeTo (archive); },
          extractFailed (StatusMessages::archiveNeedsZip64),
          {} },
        { "a small archive with a zip64 end record",
          [&] (const juce::File& archive)
          {
              // Even a single entry fails when the end record is zip64.
              HandMadeZip().file (firstEntry, "x").withZip64 (HandMadeZip::Zip64::forced).writeTo (archive);
          },
          extractFailed (StatusMessages::archiveNeedsZip64),
          {} },
        { "70000 entries without zip64 records, the count wrapped",
          [&] (const juce::File& archive) { manyEntries (HandMadeZip::Zip64::wrapped).writeTo (archive); },
          extractFailed (StatusMessages::entryCountMismatch (70000 - 65536, 70000)),
          {} },
        { "a directory padded with zeros that its declared size covers, under a memory limit",
          [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").withDirectoryPadding (padding).writeTo (archive); },
          extractFailed (StatusMessages::directoryHoldsUnaccountedBytes (padding)),
          {}, {}, memoryHeadroom },
        { "an entry compressed with bzip2",
          zipped ({ "-Z", "bzip2" }),
          extractFailed (StatusMessages::unsupportedMethod (firstEntry, 12)),
          {} },
        { "an encrypted entry",
          zipped ({ "-P", "secret" }),
          extractFailed (StatusMessages::entryEncrypted (firstEntry)),
          {} },
        { "an entry named tmp.zip, first",
          [&] (const juce::File& archive) { HandMadeZip().file ("tmp.zip", "not the archive").file (firstEntry, "x").writeTo (archive); },
          extractFailed (StatusMessages::entryIsTheArchive ("tmp.zip")),
          {} },
        { "an entry named tmp.zip, last",
          [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").file ("tmp.zip", "not the archive").writeTo (archive); },
          extractFailed (StatusMessages::entryIsTheArchive ("tmp.zip")),
          {} },
        // Names that once had the framework's path check overflow the stack or loop for good.
        { "an entry whose folder part is Latin-1",
          [&] (const juce::File& archive)
          {
              // The refused name comes back with its one byte that is not UTF-8 written out as
              // \xE9, and the same happens when "//" follows.
              HandMadeZip().file (firstEntry, "x").fileNamedBytes ("samples/bundle2/caf\xE9/take1.flac", "x").writeTo (archive);
          },
          extractFailed (StatusMessages::entryNameNotUtf8 ("samples/bundle2/caf\\xE9/take1.flac")),
          {} },
        { "an entry whose Latin-1 folder part is followed by //",
          [&] (const juce::File& archive)
          {
              HandMadeZip().file (firstEntry, "x").fileNamedBytes ("samples/bundle2/caf\xE9//take1.flac", "x").writeTo (archive);
          },
          extractFailed (StatusMessages::entryNameNotUtf8 ("samples/bundle2/caf\\xE9//take1.flac")),
          {} },
        // Names that were skipped, or cut at the NUL, while the bundle counted as installed.
        { "an entry with an empty name",
          [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").fileNamedBytes ("", "x").writeTo (archive); },
          extractFailed (StatusMessages::entryNameEmpty),
          {} },
        { "an entry whose name begins with NUL",
          [&] (const juce::File& archive)
          {
              // Built with an explicit length of 11 so the leading NUL stays in the name; read as
              // a C string, the name would end there.
              HandMadeZip().file (firstEntry, "x").fileNamedBytes (std::string ("\0take1.flac", 11), "x").writeTo (archive);
          },
          extractFailed (StatusMessages::entryNameHoldsNul ("\\x00take1.flac")),
          {} },
        { "an entry with a NUL inside its name",
          [&] (const juce::File& archive)
          {
              // A NUL inside the name is refused just as a leading one is, and shown as \x00.
              HandMadeZip().file (firstEntry, "x").fileNamedBytes (std::string ("a\0b.txt", 7), "x").writeTo (archive);
          },
          extractFailed (StatusMessages::entryNameHoldsNul ("a\\x00b.txt")),
          {} },
        { "a folder entry that carries data",
          [&] (const juce::File& archive) { HandMadeZip().folderHolding ("samples/bundle2/", "data").file (firstEntry, "x").writeTo (archive); },
          extractFailed (StatusMessages::folderEntryCarriesData ("samples/bundle2/")),
          {} },
        { "a file entry . that carries data",
          [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").file (".", "data").writeTo (archive); },
          extractFailed (StatusMessages::entryNamesTheFolder (".")),
          {} },
        { "a file entry x/..",
          [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").file ("x/..", "").writeTo (archive); },
          extractFailed (StatusMessages::entryNamesTheFolder ("x/..")),
          {} },
        // Read whole, as the framework reads what has no end record, the body would exceed the limit.
        { "a large body that is no archive, under a memory limit",
          [] (const juce::File&) {},
          "The downloaded file cannot be decompressed: it is corrupt\nAborting\n",
          { "tmp.zip" },
          juce::JSON::parse (R"({ "body_file": ")" + largeBody.getFullPathName() + R"(" })"),
          memoryHeadroom },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh folder holding the elsewhere link to moved and the good
        // bundle 2, which prepare then alters.
        install.deleteRecursively();
        install.createDirectory();
        const auto link = install.getChildFile ("elsewhere");
        ASSERT_TRUE (moved.createSymbolicLink (link, true));
        ASSERT_TRUE (library.bundle (2).replaceWithData (good.getData(), good.getSize()));
        c.prepare (library.bundle (2));

        auto config = trustedConfig (library);

        if (! c.answer.isVoid())
        {
            auto bundles = std::make_unique<juce::DynamicObject>();
            bundles->setProperty ("/qvl2.zip", c.answer);
            config.getDynamicObject()->setProperty ("bundles", juce::var (bundles.release()));
        }

        JobUnderTest job (install, wavFormat);

        {
            TestContentServer server (served, config);
            // Both limits are declared after the server, so they end before it. They apply only to
            // cases that set them, and only while the job runs in this scope.
            std::optional<FileSizeLimit> fileSizeLimit;
            std::optional<AddressSpaceLimit> memoryLimit;

            if (c.fileSizeLimit > 0)
                fileSizeLimit.emplace (c.fileSizeLimit);

            if (c.memoryHeadroom > 0)
                memoryLimit.emplace (c.memoryHeadroom);

            // A job caught in an endless loop could not be stopped: it ends the program instead.
            job.start();
            // waitForThreadToExit (-1) waits with no time-out; the bound comes from withinBound,
            // set from jobTimeoutMs in whole seconds.
            withinBound ("the job", [&job] { return job.job.waitForThreadToExit (-1); }, std::chrono::seconds (jobTimeoutMs / 1000));
            job.finish();
        }

        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 1, 2) + failedAt (2, 2, afterDownload (c.failure)));
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (snapshotOf (moved), movedBefore) << "the file behind the link changed";
        EXPECT_TRUE (link.isSymbolicLink());
        expectNothingLost (library, 1);

        // Expected leftovers: the case's own, every path of bundle 1, and the elsewhere link.
        auto left = c.leftInFolder;

        for (const auto& path : library.installedPaths (false))
            if (! path.contains ("bundle2"))
                left.add (path);

        left.add ("elsewhere");
        left.sort (false);
        EXPECT_EQ (everythingUnder (install), left);

        // The user moves the folder back; the next run, with the bundle as it should be, completes.
        if (linkedFolder.isSymbolicLink())
        {
            ASSERT_TRUE (linkedFolder.deleteFile());
        }

        ASSERT_TRUE (library.bundle (2).replaceWithData (good.getData(), good.getSize()));
        expectTheNextRunCompletes (job, library, { "elsewhere" });
    }
}

TEST_F (NothingLost, ABundleWhoseEntriesNameTheFolderItselfWithDataDescriptorsInstallsByteForByte)
{
    plantSentinel();
    const TestLibrary library (served, {});
    const auto staging = scratch.getFile().getChildFile ("staging");

    {
        juce::ZipFile zip (library.bundle (2));
        // Bundle 2 unpacked by the framework gives the expected tree.
        ASSERT_TRUE (zip.uncompressTo (staging).wasOk());
    }

    const auto expected = snapshotOf (staging);

    // bundle 2's files with the folder itself as the root.
    for (const auto& [what, maker] : RootedFolderArchive::rows)
    {
        SCOPED_TRACE (what);
        install.deleteRecursively();

        // A row whose archive cannot be written is skipped, not failed.
        if (! RootedFolderArchive::write (maker, staging, library.bundle (2)))
            continue;

        // The FLAC format keeps installed files as delivered, so they can be compared with the
        // staged tree byte for byte.
        JobUnderTest job (install, flacFormat);

        {
            TestContentServer server (served, trustedConfig (library));
            job.run();
        }

        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 2, 2) + StatusMessages::downloadComplete
                                                 + StatusMessages::userGuideAt (folder));
        EXPECT_EQ (job.done(), 2);

        const auto installed = snapshotOf (install);

        // Each staged path must be there with the same content; anything extra is caught by
        // expectComplete.
        for (const auto& [path, content] : expected)
        {
            const auto found = installed.find (path);
            EXPECT_TRUE (found != installed.end() && found->second == content) << path << " is not as bundle 2 holds it";
        }

        expectComplete (library, false);
    }
}

TEST_F (NothingLost, AServerWhoseCertificateFailsForTheBundlesEndsTheJobAndTheNextRunCompletes)
{
    plantSentinel();
    const TestLibrary library (served, {});
    JobUnderTest job (install, wavFormat);

    {
        // The information comes from the real server; by the time the bundles are asked for,
        // another one answers on the same address with a certificate nobody trusts.
        auto server = std::make_unique<TestContentServer> (served, trustedConfig (library));
        job.start();
        // Once the log reads "Downloading in folder", the information has come from the trusted
        // server.
        ASSERT_TRUE (job.waitForText ([] (const juce::String& t) { return t.contains ("Downloading in folder"); }));
        // The real server goes down before the impostor takes its address.
        server.reset();
        TestContentServer impostor (served, trustedConfig (library), TestContentServer::Certificate::untrusted);
        job.finish();

        // No request reached the impostor: the connection ended before one was sent.
        EXPECT_TRUE (impostor.requests().isEmpty());
    }

    // The job ends at bundle 1 with couldNotCreateTask, and nothing counts as done.
    EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, 2) + failedAt (1, 2, StatusMessages::couldNotCreateTask));
    EXPECT_EQ (job.done(), 0);
    expectNothingLost (library, 0);

    expectTheNextRunCompletes (job, library);
}

//==============================================================================
TEST_F (NothingLost, AnInstallationFolderThatIsAFileOrCannotBeWrittenFailsTheFirstBundle)
{
    const TestLibrary library (served, {});

    {
        SCOPED_TRACE ("a file where the installation folder should be");
        plantSentinel();
        // A user's file takes the installation folder's path.
        ASSERT_TRUE (writeText (install, "the user's file, named qvl\n"));
        JobUnderTest job (install, wavFormat);

        {
            TestContentServer server (served, trustedConfig (library));
            job.run();
            // Not one bundle is requested.
            EXPECT_TRUE (bundleRequests (server).isEmpty());
        }

        EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, 2) + failedAt (1, 2, StatusMessages::couldNotCreateTask));
        EXPECT_EQ (job.done(), 0);
        // The user's file keeps its content.
        EXPECT_EQ (install.loadFileAsString(), "the user's file, named qvl\n");
        expectNothingLost (library, 0);

        ASSERT_TRUE (install.deleteFile());
        expectTheNextRunCompletes (job, library);
        // Removed so the second case starts without an installation folder.
        ASSERT_TRUE (install.deleteRecursively());
    }

    {
        SCOPED_TRACE ("a folder that cannot be written");
        // A 4096 KiB disk on Data, made read-only once install exists on it.
        SmallDisk disk (data, 4096);
        ASSERT_TRUE (disk.isMounted());
        plantSentinel();
        install.createDirectory();
        ASSERT_TRUE (disk.setReadOnly (true));
        JobUnderTest job (install, wavFormat);

        {
            TestContentServer server (served, trustedConfig (library));
            job.run();
            EXPECT_TRUE (bundleRequests (server).isEmpty());
        }

        EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, 2) + failedAt (1, 2, StatusMessages::couldNotCreateTask));
        EXPECT_EQ (job.done(), 0);
        EXPECT_TRUE (everythingUnder (install).isEmpty());
        expectNothingLost (library, 0);

        // Writable again, so the next run can complete on the same small disk.
        ASSERT_TRUE (disk.setReadOnly (false));
        expectTheNextRunCompletes (job, library);
    }
}

//==============================================================================
/** Bundle 2 refused as a whole by the extraction: the job fails there, bundle 1 stays as it was
    installed, nothing of bundle 2 is written, and with bundle 2 as it should be the next run
    completes.
*/
class NothingLostOfARefusedBundle : public NothingLost
{
protected:
    void expectBundle2Refused (const TestLibrary& library, const std::function<void (const juce::File& archive)>& makeBundle2,
                               const juce::String& failure, juce::int64 memoryHeadroom = 0)
    {
        // The good bundle 2 is kept before makeBundle2 overwrites it, and written back before the
        // last run.
        const auto good = bytesOf (library.bundle (2));
        makeBundle2 (library.bundle (2));
        JobUnderTest job (install, wavFormat);

        {
            TestContentServer server (served, trustedConfig (library));
            // The limit is declared after the server, so it ends first, and it holds only while
            // the job runs.
            std::optional<AddressSpaceLimit> memoryLimit;

            if (memoryHeadroom > 0)
                memoryLimit.emplace (memoryHeadroom);

            job.run();
        }

        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 1, 2)
                                                 + failedAt (2, 2, afterDownload (StatusMessages::extractFailed + failure)));
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (job.converted(), 0);
        expectNothingLost (library, 1);

        juce::StringArray bundle1;

        for (const auto& path : library.installedPaths (false))
            if (! path.contains ("bundle2"))
                bundle1.add (path);

        // Joined into one string so that a failure shows both lists in full.
        EXPECT_EQ (everythingUnder (install).joinIntoString (" "), bundle1.joinIntoString (" ")) << "bundle 2 was written, or tmp.zip left";

        ASSERT_TRUE (library.bundle (2).replaceWithData (good.getData(), good.getSize()));
        expectTheNextRunCompletes (job, library);
    }
};

TEST_F (NothingLostOfARefusedBundle, ADirectoryLargerThanQuenvaleReadsFailsWithinTheMemoryBound)
{
    plantSentinel();
    const TestLibrary library (served, {});

    // 2000 one-byte samples whose central headers each carry a 64 KiB extra field: 131 MB that the
    // framework would read whole.
    const auto nameOf = [] (int i) { return "samples/bundle2/take" + juce::String (i) + ".flac"; };
    HandMadeZip longHeaders;
    juce::int64 directorySize = 0;

    for (int i = 1; i <= 2000; ++i)
    {
        longHeaders.file (nameOf (i), "x").withCentralExtraField (65535);
        // 46 bytes of fixed central header, plus the name, plus the extra field: for take1 that is
        // 46 + 26 + 65535 = 65607 bytes.
        directorySize += 46 + nameOf (i).length() + 65535;
    }

    // Runs under 64 MiB of address space headroom.
    expectBundle2Refused (library, [&] (const juce::File& archive) { longHeaders.writeTo (archive); },
                          StatusMessages::directoryTooLarge (directorySize, ZipDirectory::maxDirectorySize),
                          64 * 1024 * 1024);
}

TEST_F (NothingLostOfARefusedBundle, OnAVolumeThatIgnoresCaseAnEntryNamingTheArchiveInOtherLettersFails)
{
    const TestLibrary library (served, {});
    const juce::String firstEntry ("samples/bundle2/take1.flac");

    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "first", [&] (const juce::File& archive) { HandMadeZip().file ("TMP.ZIP", "not the archive").file (firstEntry, "x").writeTo (archive); } },
        { "last", [&] (const juce::File& archive) { HandMadeZip().file (firstEntry, "x").file ("TMP.ZIP", "not the archive").writeTo (archive); } },
    };

    // fusefat gives "TMP.ZIP" an inode of its own, unlike the tests' own folder and the kernel's drivers.
    const std::pair<const char*, CaseInsensitiveDisk::Driver> volumes[] = {
        { "one identity for every spelling", CaseInsensitiveDisk::Driver::ownFolder },
        { "an inode for each spelling (fusefat)", CaseInsensitiveDisk::Driver::fusefat },
    };

    for (const auto& [volume, driver] : volumes)
    {
        SCOPED_TRACE (volume);

        // A driver that is not available here prints the note, and its volume is skipped.
        if (! CaseInsensitiveDisk::isAvailable (driver))
        {
            std::cout << CaseInsensitiveDisk::unavailableNote;
            continue;
        }

        // Each driver gets a backing folder of its own, named by the driver's integer value.
        const CaseInsensitiveDisk disk (data, scratch.getFile().getChildFile (juce::String ("backing-") + juce::String ((int) driver)), driver);
        ASSERT_TRUE (disk.isMounted());
        // A probe written in lower case must be found in upper case; it is then removed so the
        // folder starts empty.
        ASSERT_TRUE (writeText (data.getChildFile ("probe.txt"), "x"));
        ASSERT_TRUE (data.getChildFile ("PROBE.TXT").existsAsFile()) << "the volume does not ignore case";
        ASSERT_TRUE (data.getChildFile ("probe.txt").deleteFile());
        plantSentinel();

        for (const auto& [what, makeBundle2] : cases)
        {
            SCOPED_TRACE (what);
            install.deleteRecursively();
            // Each case starts without an installation folder, and the upper-case name must be
            // refused on this volume as well.
            expectBundle2Refused (library, makeBundle2, StatusMessages::entryIsTheArchive ("TMP.ZIP"));
        }
    }
}
