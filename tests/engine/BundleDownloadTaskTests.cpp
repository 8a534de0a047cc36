/*
 * Tests BundleDownloadTask::start against a local TestContentServer that serves files from a
 * temporary bundles folder and can be set up by JSON to truncate, delay, redirect, hang or present
 * an untrusted certificate. Each test builds a DownloadSetup, writes seeded random archive bytes
 * as qvl<n>.zip, starts the task on the bundle's URL, polls isFinished, and compares the target
 * file byte for byte. start returns null when the download cannot begin, such as when the server
 * cannot be reached, a certificate or redirect is refused, the server stays silent or the folder
 * cannot be written; in those cases the target is left empty or absent and no request is sent.
 * Otherwise hadError tells a failed transfer from a complete one. ScopedMount uses mount and
 * umount to make the installation folder read-only or a tiny disk.
 */
#include "BundleDownloadTask.h"
#include "ContentServer.h"
#include "RedirectCases.h"
#include "TestContentServer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Much shorter than the task's default, so the stall tests end within seconds.
    constexpr int shortStallTimeoutMs = 2000;

    /** A folder of its own under /tmp, removed with everything in it. */
    struct TemporaryFolder
    {
        TemporaryFolder()
        {
            folder.createDirectory();
        }

        ~TemporaryFolder()
        {
            folder.deleteRecursively();
        }

        // A random 64-bit hex suffix gives every instance its own folder, so parallel tests do not
        // share files.
        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("quenvale-test-" + juce::String::toHexString (juce::Random().nextInt64())) };
    };

    /** A mount over a folder, inside the test's own mount namespace, undone on destruction. */
    struct ScopedMount
    {
        ScopedMount (const juce::File& folderToCover, const juce::StringArray& mountArguments)
            : folder (folderToCover)
        {
            juce::StringArray command { "/usr/bin/mount" };
            command.addArray (mountArguments);
            // mounted is true only if mount exited with 0, and only then does the destructor
            // unmount.
            mounted = run (command);
        }

        ~ScopedMount()
        {
            if (mounted)
                run ({ "/usr/bin/umount", folder.getFullPathName() });
        }

        static ScopedMount readOnly (const juce::File& folder)
        {
            const auto path = folder.getFullPathName();
            ScopedMount mount (folder, { "--bind", path, path });
            // A bind mount cannot be made read-only in one step, so it is remounted with ro; the
            // && skips the remount when the bind already failed.
            mount.mounted = mount.mounted && run ({ "/usr/bin/mount", "-o", "remount,bind,ro", path });
            return mount;
        }

        static ScopedMount tinyDisk (const juce::File& folder, int kilobytes)
        {
            // Any write beyond the given number of kilobytes fails, which is how the full-disk
            // test makes the write fail.
            return { folder, { "-t", "tmpfs", "-o", "size=" + juce::String (kilobytes) + "k", "tmpfs", folder.getFullPathName() } };
        }

        static bool run (const juce::StringArray& command)
        {
            juce::ChildProcess process;
            // Waits up to 10 seconds; a start that fails, a timeout or a nonzero exit all count as
            // failure.
            return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
        }

        // Clears other.mounted so only the moved-to object unmounts; readOnly returns its mount by
        // value and needs this.
        ScopedMount (ScopedMount&& other) noexcept : folder (other.folder), mounted (std::exchange (other.mounted, false)) {}

        juce::File folder;
        bool mounted = false;
    };

    // Seeded, so the same seed always gives the same bytes.
    juce::MemoryBlock makeArchiveBytes (size_t size, int seed)
    {
        juce::MemoryBlock bytes (size);
        juce::Random random (seed);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        return bytes;
    }

    juce::MemoryBlock addBundle (const juce::File& bundles, int bundle, size_t size)
    {
        // The bundle number doubles as the seed, so each bundle gets its own content.
        auto bytes = makeArchiveBytes (size, bundle);
        const auto file = bundles.getChildFile ("qvl" + juce::String (bundle) + ".zip");
        // replaceWithData would delete the file rather than leave it empty.
        EXPECT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
        return bytes;
    }

    juce::URL bundleUrl (int bundle)
    {
        return juce::URL (ContentServer::bundleUrl ("qvl", bundle));
    }

    // Polls every 10 ms and gives up after timeoutMs, so a hung task fails the test instead of
    // hanging it.
    bool waitUntilFinished (const BundleDownloadTask& task, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! task.isFinished())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** MemoryBlock's own == hands null to memcmp when both are empty. */
    ::testing::AssertionResult sameBytes (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
    {
        if (expected.getSize() != actual.getSize())
            return ::testing::AssertionFailure() << "expected " << expected.getSize() << " bytes, got " << actual.getSize();

        if (expected.getSize() > 0 && std::memcmp (expected.getData(), actual.getData(), expected.getSize()) != 0)
            return ::testing::AssertionFailure() << "the bytes differ";

        return ::testing::AssertionSuccess();
    }

    juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
    {
        // Clamped to the block's size, so asking for more bytes than exist returns the whole
        // block.
        return { bytes.getData(), juce::jmin (count, bytes.getSize()) };
    }

    // Parses the behaviour text handed to TestContentServer; the keys used here include default,
    // bundles, connection, status, truncate_after, content_length, chunk_size, chunk_delay,
    // redirects and hang.
    juce::var config (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    /** A test's bundle folder, its installation folder and its target file. */
    struct DownloadSetup
    {
        TemporaryFolder bundles, installation;
        // The task writes here; the tests check its bytes, its size or whether it exists.
        const juce::File target { installation.folder.getChildFile ("tmp.zip") };
    };
}

//==============================================================================
struct WireCase
{
    int bundle;
    size_t size;
    // The exact request line the server must receive, with the slash in the path sent as %2F.
    const char* requestLine;
};

void PrintTo (const WireCase& wireCase, std::ostream* out)
{
    *out << "bundle " << wireCase.bundle;
}

class BundleRequests : public ::testing::TestWithParam<WireCase> {};

// One request per download, with no retry or probe, and the stored file equals the served bytes.
TEST_P (BundleRequests, GoOutEscapedAndTheArchiveIsStoredWhole)
{
    const auto& wireCase = GetParam();
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, wireCase.bundle, wireCase.size);
    TestContentServer server (setup.bundles.folder);

    auto task = BundleDownloadTask::start (bundleUrl (wireCase.bundle), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));

    const auto requests = server.requests();
    ASSERT_EQ (1, requests.size());
    EXPECT_EQ (juce::String (wireCase.requestLine), requests[0].line);
}

// Sizes include an odd size, an exact multiple of 32768 bytes and an empty file, which addBundle
// creates with create().
INSTANTIATE_TEST_SUITE_P (Numbers, BundleRequests, ::testing::Values (
    WireCase { 3, 200001, "GET /api1709/getzip?fpath=%2Fqvl3.zip HTTP/1.1" },
    WireCase { 12, 32768 * 3, "GET /api1709/getzip?fpath=%2Fqvl12.zip HTTP/1.1" },
    WireCase { 1, 0, "GET /api1709/getzip?fpath=%2Fqvl1.zip HTTP/1.1" }),
    [] (const auto& testInfo) { return "Bundle" + std::to_string (testInfo.param.bundle); });

TEST (BundleDownload, ReplacesAnOldTargetFileWhole)
{
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 2, 1000);
    const auto old = makeArchiveBytes (500000, 99);
    // The old file is far larger than the new archive, so exact equality shows it was replaced,
    // not overwritten in place.
    setup.target.replaceWithData (old.getData(), old.getSize());
    TestContentServer server (setup.bundles.folder);

    auto task = BundleDownloadTask::start (bundleUrl (2), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));
}

// No bundle 4 exists, so the server answers 404, and its page is stored as the target without an
// error.
TEST (BundleDownload, AnErrorPageIsStoredWholeWithoutAnError)
{
    DownloadSetup setup;
    TestContentServer server (setup.bundles.folder);

    auto task = BundleDownloadTask::start (bundleUrl (4), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (setup.target.loadFileAsString().contains ("404 Not Found"));
}

// The server sends status 500 with the real archive, and the body is still stored and counted as a
// success.
TEST (BundleDownload, TheStatusCodeIsNotLookedAt)
{
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 5, 70000);
    TestContentServer server (setup.bundles.folder, config (R"({ "bundles": { "/qvl5.zip": { "status": 500 } } })"));

    auto task = BundleDownloadTask::start (bundleUrl (5), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));
}

//==============================================================================
struct CutOffCase
{
    const char* name;
    bool lengthAnnounced;
    bool expectError;
};

void PrintTo (const CutOffCase& cutOffCase, std::ostream* out)
{
    *out << cutOffCase.name;
}

class CutOffBodies : public ::testing::TestWithParam<CutOffCase> {};

// The server sends 500000 of 1000000 bytes. With a Content-Length that counts as an error, and
// without one it counts as complete; both keep exactly the bytes that arrived.
TEST_P (CutOffBodies, KeepWhatArrivedAndFailOnlyShortOfAnAnnouncedLength)
{
    const auto& cutOffCase = GetParam();
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 3, 1000000);
    auto behaviour = config (R"({ "truncate_after": 500000 })");
    // content_length is switched per case on top of the same truncation.
    behaviour.getDynamicObject()->setProperty ("content_length", cutOffCase.lengthAnnounced);
    auto whole = config ("{}");
    // Put under default so it applies to the request for bundle 3.
    whole.getDynamicObject()->setProperty ("default", behaviour);
    TestContentServer server (setup.bundles.folder, whole);

    auto task = BundleDownloadTask::start (bundleUrl (3), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_EQ (cutOffCase.expectError, task->hadError());
    EXPECT_TRUE (sameBytes (firstBytes (archive, 500000), contentsOf (setup.target)));
}

INSTANTIATE_TEST_SUITE_P (Halfway, CutOffBodies, ::testing::Values (
    CutOffCase { "WithContentLength", true, true },
    CutOffCase { "WithoutContentLength", false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Without a length, only the server closing the connection marks the end of the body, and the
// whole archive must still arrive.
TEST (BundleDownload, ABodyWithoutLengthIsStoredUntilTheServerClosesTheConnection)
{
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 7, 300000);
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "content_length": false } })"));

    auto task = BundleDownloadTask::start (bundleUrl (7), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));
}

// Five chunks of 20000 bytes at 0.3 s apiece take about 1.5 s, so isFinished being false right
// after start shows start returns before the body is copied.
TEST (BundleDownload, AnswersAtOnceAndCopiesASlowBodyToItsEnd)
{
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 6, 100000);
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "chunk_size": 20000, "chunk_delay": 0.3 } })"));

    auto task = BundleDownloadTask::start (bundleUrl (6), setup.target);

    ASSERT_NE (nullptr, task);
    EXPECT_FALSE (task->isFinished());
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));
}

//==============================================================================
TEST (BundleDownload, FollowsUpToFiveRedirects)
{
    // Five redirects plus the final fetch make six requests, and the last request goes to the
    // server's /hop/0/ path.
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 3, 50000);
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "redirects": 5 } })"));

    auto task = BundleDownloadTask::start (bundleUrl (3), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_FALSE (task->hadError());
    EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));

    const auto requests = server.requests();
    ASSERT_EQ (6, requests.size());
    EXPECT_EQ (juce::String ("GET /hop/0/api1709/getzip?fpath=%2Fqvl3.zip HTTP/1.1"), requests.getLast().line);
}

class BundleRedirects : public ::testing::TestWithParam<RedirectCase> {};

TEST_P (BundleRedirects, AreFollowedOnlyToHttpsAndAtMostFive)
{
    const auto& redirect = GetParam();
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 3, 50000);
    // Only a default entry, so the redirect behaviour applies to every path on both servers.
    auto served = juce::var (new juce::DynamicObject());
    served.getDynamicObject()->setProperty ("default", redirect.behaviour());
    TestContentServer server (setup.bundles.folder, served);
    // A plain HTTP server on plainHttpPort, which must never get a request, showing no redirect
    // leads the task off HTTPS.
    TestContentServer plain (TestContentServer::PlainHttp (plainHttpPort), setup.bundles.folder, served);

    auto task = BundleDownloadTask::start (bundleUrl (3), setup.target);

    if (redirect.followed)
    {
        ASSERT_NE (nullptr, task);
        ASSERT_TRUE (waitUntilFinished (*task, 30000));
        EXPECT_FALSE (task->hadError());
        EXPECT_TRUE (sameBytes (archive, contentsOf (setup.target)));
        EXPECT_EQ (juce::String ("GET /hop/0/api1709/getzip?fpath=%2Fqvl3.zip HTTP/1.1"), server.requests().getLast().line);
    }
    else
    {
        // A download that cannot start: the target stays behind, empty.
        EXPECT_EQ (nullptr, task);
        EXPECT_TRUE (setup.target.existsAsFile());
        EXPECT_EQ (0, setup.target.getSize());
    }

    EXPECT_EQ (redirect.httpsRequests, server.requests().size()) << server.debugLog();
    // Expects a refused TLS connection on the HTTPS server only when the case involves an
    // untrusted certificate; the argument is 10000 only then.
    EXPECT_EQ (redirect.refusedCertificate, ! server.refusedConnections (redirect.refusedCertificate ? 10000 : 0).isEmpty());
    EXPECT_TRUE (plain.requests().isEmpty()) << plain.debugLog();
}

INSTANTIATE_TEST_SUITE_P (Locations, BundleRedirects, ::testing::ValuesIn (redirectCases()), redirectCaseName);

//==============================================================================
TEST (BundleDownload, UnreachableServerDoesNotStartAndLeavesAnEmptyTarget)
{
    // No server is running, so the connection fails. The target exists but is empty, which shows
    // it is created before the connection is tried.
    DownloadSetup setup;

    EXPECT_EQ (nullptr, BundleDownloadTask::start (bundleUrl (1), setup.target));
    EXPECT_TRUE (setup.target.existsAsFile());
    EXPECT_EQ (0, setup.target.getSize());
}

// The refusal happens at the TLS handshake, so the server records one refused connection and no
// HTTP request.
TEST (BundleDownload, AnUntrustedCertificateDoesNotStartAndSendsNoRequest)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 1000);
    TestContentServer server (setup.bundles.folder, {}, TestContentServer::Certificate::untrusted);

    EXPECT_EQ (nullptr, BundleDownloadTask::start (bundleUrl (1), setup.target));
    EXPECT_EQ (0, setup.target.getSize());
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_EQ (1, server.refusedConnections().size());
}

TEST (BundleDownload, AMissingOrReadOnlyFolderDoesNotStartAndSendsNoRequest)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 1000);
    TestContentServer server (setup.bundles.folder);

    // The parent folder gone does not exist, so start returns null and creates nothing.
    const auto missing = setup.installation.folder.getChildFile ("gone/tmp.zip");
    EXPECT_EQ (nullptr, BundleDownloadTask::start (bundleUrl (1), missing));
    EXPECT_FALSE (missing.exists());

    const auto readOnly = ScopedMount::readOnly (setup.installation.folder);
    ASSERT_TRUE (readOnly.mounted);
    // On the read-only mount the target cannot be created, so start returns null before any
    // request is sent.
    EXPECT_EQ (nullptr, BundleDownloadTask::start (bundleUrl (1), setup.target));
    EXPECT_FALSE (setup.target.exists());

    EXPECT_TRUE (server.requests().isEmpty());
}

TEST (BundleDownload, AFullDiskEndsWithAnError)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 1000000);
    TestContentServer server (setup.bundles.folder);
    // A 256 KB tmpfs cannot hold the 1000000-byte bundle, so a write fails partway and the task
    // finishes with hadError.
    const auto disk = ScopedMount::tinyDisk (setup.installation.folder, 256);
    ASSERT_TRUE (disk.mounted);

    auto task = BundleDownloadTask::start (bundleUrl (1), setup.target);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_TRUE (task->hadError());
}

//==============================================================================
TEST (BundleDownload, AServerThatStallsAfterItsHeadersEndsAsAFailedDownload)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 100000);
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "hang": "after_headers" } })"));

    // The framework's start waits for the first body bytes, so the stall is already over when it
    // answers: the task then ends at once, short of the announced length.
    auto task = BundleDownloadTask::start (bundleUrl (1), setup.target, shortStallTimeoutMs);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_TRUE (task->hadError());
    // Nothing of the body reached the file before the task ended.
    EXPECT_EQ (0, setup.target.getSize());
}

TEST (BundleDownload, AServerThatStallsMidwayEndsAsAFailedDownload)
{
    DownloadSetup setup;
    const auto archive = addBundle (setup.bundles.folder, 1, 100000);
    // After the first 40000 bytes the next chunk would take an hour, far beyond the 2000 ms stall
    // timeout.
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "chunk_size": 40000, "chunk_delay": 3600 } })"));

    auto task = BundleDownloadTask::start (bundleUrl (1), setup.target, shortStallTimeoutMs);

    ASSERT_NE (nullptr, task);
    ASSERT_TRUE (waitUntilFinished (*task, 30000));
    EXPECT_TRUE (task->hadError());
    // The bytes received before the stall stay in the target even though the task failed.
    EXPECT_TRUE (sameBytes (firstBytes (archive, 40000), contentsOf (setup.target)));
}

class SilentServers : public ::testing::TestWithParam<const char*> {};

// A server that hangs before the handshake, or after reading the request, makes start give up
// within the stall timeout and leave an empty target.
TEST_P (SilentServers, DoNotLetTheDownloadStart)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 1000);
    TestContentServer server (setup.bundles.folder, config (GetParam()));

    EXPECT_EQ (nullptr, BundleDownloadTask::start (bundleUrl (1), setup.target, shortStallTimeoutMs));
    EXPECT_TRUE (setup.target.existsAsFile());
    EXPECT_EQ (0, setup.target.getSize());
}

INSTANTIATE_TEST_SUITE_P (Holding, SilentServers, ::testing::Values (
    R"({ "connection": { "hang": "before_handshake" } })",
    R"({ "default": { "hang": "after_request" } })"),
    [] (const auto& testInfo) { return testInfo.index == 0 ? std::string ("BeforeTheHandshake") : std::string ("AfterTheRequest"); });

// Destroying a task that is still stalled mid-body must cancel the transfer and wait for it before
// returning.
TEST (BundleDownload, ReleasingAnUnfinishedTaskCancelsTheTransferAndWaits)
{
    DownloadSetup setup;
    addBundle (setup.bundles.folder, 1, 100000);
    TestContentServer server (setup.bundles.folder, config (R"({ "default": { "chunk_size": 40000, "chunk_delay": 3600 } })"));

    auto task = BundleDownloadTask::start (bundleUrl (1), setup.target);
    ASSERT_NE (nullptr, task);

    // Under way once the server has the request; on a busy machine that can take seconds.
    for (const auto deadline = juce::Time::getMillisecondCounter() + 60000u;
         server.requests().isEmpty() && juce::Time::getMillisecondCounter() < deadline;)
        juce::Thread::sleep (10);

    ASSERT_EQ (1, server.requests().size()) << "the request never reached the server";
    EXPECT_FALSE (task->isFinished());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    task.reset();
    // Returning in less than half the default stall timeout shows the reset cancelled the transfer
    // instead of waiting for stall detection to end it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) BundleDownloadTask::defaultStallTimeoutMs / 2);

    // The delete succeeds once the task has finished with the file.
    EXPECT_TRUE (setup.target.deleteFile()); // the task has let go of it
}
