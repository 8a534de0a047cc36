/*
 * Checks that a bundle too large for a small mounted disk is reported as a failure, both when
 * BundleExtractor unpacks it directly and when a whole DownloadThread job downloads and unpacks
 * it. writeBigBundle builds a zip with one stored entry of random bytes. The DiskFull fixture
 * refuses to run outside the sandbox and gives each test a scratch folder with "served" and "disk"
 * children. The first test shows juce::ZipFile reporting success on a truncated write, which the
 * extractor must catch. The second test follows the same failure into the job's status log and
 * counters.
 */
#include "BundleExtractor.h"
#include "DownloadThread.h"
#include "StatusMessages.h"

#include "TemporaryFolder.h"
#include "SmallDisk.h"
#include "TestContentServer.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int diskKilobytes = 512;
    constexpr int bigEntryBytes = 320 * 1024;
    constexpr const char* bigEntryName = "samples/big.flac";

    // One bundle whose single stored entry fits on the small disk once (as the download) but not
    // twice (the download and its extraction).
    void writeBigBundle (const juce::File& archive)
    {
        // Random bytes from a fixed seed give the same archive on every run, and compression level
        // 0 below stores the entry at its full 320 KiB.
        juce::MemoryBlock noise ((size_t) bigEntryBytes);
        juce::Random random (7);

        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) random.nextInt (256);

        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (noise, true), 0, bigEntryName, juce::Time::getCurrentTime());
        archive.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so the old archive is deleted first to be
        // replaced rather than extended.
        archive.deleteFile();
        juce::FileOutputStream out (archive);
        ASSERT_TRUE (out.openedOk() && builder.writeToStream (out, nullptr));
    }

    class DiskFull : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // An ASSERT in SetUp stops the test body, so nothing mounts a disk or serves content
            // outside the sandbox.
            ASSERT_TRUE (TestContentServer::isSandboxed()) << "run these tests through run-in-sandbox";
        }

        TemporaryFolder scratch;
        const juce::File served = scratch.getFile().getChildFile ("served");
        const juce::File diskRoot = scratch.getFile().getChildFile ("disk");
    };
}

TEST_F (DiskFull, TheFrameworkAloneReportsSuccessWithATruncatedFile)
{
    const auto archive = scratch.getFile().getChildFile ("big.zip");
    writeBigBundle (archive);
    const SmallDisk disk (diskRoot, diskKilobytes);
    ASSERT_TRUE (disk.isMounted());
    // 300 KiB of filler on the 512 KiB disk leaves at most 212 KiB free, less than the 320 KiB
    // entry, so the extraction runs out of space partway.
    diskRoot.getChildFile ("filler").replaceWithData (juce::MemoryBlock (300 * 1024).getData(), 300 * 1024);

    juce::ZipFile zip (archive);
    // uncompressTo still returns Ok, yet the extracted file is shorter than the entry.
    EXPECT_TRUE (zip.uncompressTo (diskRoot, true).wasOk());
    EXPECT_LT (diskRoot.getChildFile (bigEntryName).getSize(), bigEntryBytes);

    // The same archive through the bundle extractor is a failure.
    BundleExtractor extractor (archive);
    // On the same full disk the extractor must fail and name the incomplete file, with the rest of
    // the message after the colon.
    const auto result = extractor.extractTo (diskRoot);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (
        "Incomplete file " + diskRoot.getChildFile (bigEntryName).getFullPathName() + ": "));
}

TEST_F (DiskFull, ABundleThatDoesNotFitOnTheDiskFailsTheJob)
{
    writeBigBundle (served.getChildFile ("qvl1.zip"));
    TestContentServer server (served, juce::JSON::parse (R"({ "bundleinfo": { "res": 1, "bundlecount": 1, "filecount": 1 } })"));
    const SmallDisk disk (diskRoot, diskKilobytes);
    ASSERT_TRUE (disk.isMounted());

    const auto install = diskRoot.getChildFile ("qvl");
    const auto folder = install.getFullPathName();
    DownloadThread job;
    job.destFolder = folder;

    job.startThread();
    // Waits up to a minute; the job must end by itself once extraction fails.
    ASSERT_TRUE (job.waitForThreadToExit (60000));

    // statusText, doneCount and writingStatus are read under stateLock because the worker thread
    // writes them.
    const juce::ScopedLock sl (job.stateLock);
    const auto opening = juce::String (StatusMessages::contactingServer) + StatusMessages::downloadingInFolder (folder)
                         + StatusMessages::downloadingBundle ("qvl", 1, 1);
    const auto failure = juce::String (StatusMessages::decompressingBundle) + StatusMessages::extractFailed
                         + "Incomplete file " + install.getChildFile (bigEntryName).getFullPathName() + ": ";
    const auto text = job.statusText;

    EXPECT_TRUE (text.startsWith (opening)) << text;
    // Progress dots between the bundle line and the failure text are skipped before the failure is
    // matched.
    EXPECT_TRUE (text.fromFirstOccurrenceOf (opening, false, false).trimCharactersAtStart (".").startsWith (failure)) << text;
    EXPECT_TRUE (text.endsWith (juce::String (" bytes written") + StatusMessages::bundleFailed)) << text;
    // The failed bundle is not counted, writing has stopped and the temporary download is removed.
    EXPECT_EQ (job.doneCount, 0);
    EXPECT_FALSE (job.writingStatus);
    EXPECT_FALSE (install.getChildFile ("tmp.zip").exists());
}
