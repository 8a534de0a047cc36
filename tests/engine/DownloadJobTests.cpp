/*
 * Drives DownloadThread end to end against a local TestContentServer, through the JobUnderTest
 * wrapper that runs a job, polls its status text and reads its done and converted counters. Each
 * test builds a TestLibrary of bundles in the served folder and has the server answer with its
 * bundle information. It then compares the final log, the tree under the install folder and the
 * bundle requests the server saw. Several tests run the same job object again to show that its
 * bundle counter carries over, so a later job resumes or steps back.
 */
#include "DownloadThread.h"
#include "StatusMessages.h"

#include "HandMadeZip.h"
#include "JobUnderTest.h"
#include "RedirectCases.h"
#include "TemporaryFolder.h"
#include "TestContentServer.h"
#include "TestLibrary.h"

#include <gtest/gtest.h>

//==============================================================================
class DownloadJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (TestContentServer::isSandboxed()) << "run these tests through run-in-sandbox";
    }

    TemporaryFolder scratch;
    const juce::File served = scratch.getFile().getChildFile ("served");
    // The install folder sits one level below Data inside scratch, so a test can check that
    // nothing lands beside it, as the escaped-entry case does with Data/escaped.txt.
    const juce::File install = scratch.getFile().getChildFile ("Data/qvl");
    const juce::String folder = install.getFullPathName();
};

//==============================================================================
TEST_F (DownloadJob, WithFlacKeptTheLogNamesTheUserGuideAndTheLibraryIsInstalled)
{
    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    JobUnderTest job (install, flacFormat);

    job.run();

    // Progress dots are removed before the comparison, so the log can be matched line by line
    // however long each download took.
    EXPECT_EQ (withoutDots (job.text()),
               "Contacting server ...\n"
               "Downloading in folder: " + folder + "\n"
               "Downloading qvl bundle 1/2 \n"
               "Decompressing bundle\n"
               "Downloading qvl bundle 2/2 \n"
               "Decompressing bundle\n"
               "Download is complete! \n"
               "User guide is available at " + folder + "/QVLManual.pdf\n");
    // With FLAC kept the installed tree is the unconverted one, and no file is counted as
    // converted.
    EXPECT_EQ (everythingUnder (install), library.installedPaths (false));
    EXPECT_EQ (job.done(), 2);
    EXPECT_EQ (job.converted(), 0);

    for (const auto& path : library.flacPaths())
        EXPECT_EQ (FlacFixtures::decode (install.getChildFile (path)).samples, library.samplesOf (path)) << path;

    // Each of the two bundles was requested once, in order.
    EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2 }));

    // Every text the poll saw is a stage of the final log: nothing was ever seen half-written,
    // and the folder line stood alone through the initial wait, with the lock free.
    for (const auto& seen : job.polledTexts())
        EXPECT_TRUE (job.text().startsWith (seen)) << seen;

    // The arguments 1, 0, 2 give the log from bundle 1 up to none of 2: the opening and folder
    // lines alone, which the poll must have caught during the initial wait.
    EXPECT_TRUE (job.polledTexts().contains (logOfBundles (folder, 1, 0, 2)));
}

TEST_F (DownloadJob, WithWavTheLogEndsAsTheFinalMessageAndTheSamplesAreWavFiles)
{
    // Any format other than "FLAC kept" converts.
    for (const int format : { wavFormat, 3 })
    {
        SCOPED_TRACE ("output format " + std::to_string (format));
        // Each pass starts with no install folder and a fresh library, server and job.
        install.deleteRecursively();
        const TestLibrary library (served, {});
        TestContentServer server (served, configWithInfo (library.bundleInfo()));
        JobUnderTest job (install, format);

        job.run();

        // A converting job's whole text is the final message: none of the download lines remain.
        EXPECT_EQ (job.text(),
                   "Done downloading!\n"
                   "Samples are located in: " + folder + "/samples\n"
                   "User guide is available at " + folder + "/QVLManual.pdf\n");
        EXPECT_EQ (everythingUnder (install), library.installedPaths (true));
        EXPECT_EQ (job.done(), 2);
        // Every file of the library is counted as converted.
        EXPECT_EQ (job.converted(), library.fileCount());

        for (const auto& path : library.flacPaths())
        {
            // Each FLAC path has a WAV file in its place that decodes to the same samples.
            const auto wav = FlacFixtures::decode (install.getChildFile (path.replace (".flac", ".wav")));
            EXPECT_EQ (wav.formatName, "WAV file");
            EXPECT_EQ (wav.samples, library.samplesOf (path)) << path;
        }
    }
}

TEST_F (DownloadJob, AJobAfterACompleteOneDownloadsNothingAndEndsTheSameWay)
{
    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    JobUnderTest job (install, flacFormat);
    job.run();
    // ASSERT, since the rest of the test needs a completed first run.
    ASSERT_EQ (job.done(), 2);

    // The first run's log up to the completion line, which a later FLAC-kept run repeats.
    const auto opening = logOfBundles (folder, 1, 0, 2) + StatusMessages::downloadComplete;

    // Again with FLAC kept, then converting, then converting once more with nothing left: the
    // same object each time, as further clicks in one session would run it.
    struct Expected { int format; juce::String log; };

    // Three further runs on one object: the FLAC-kept run logs the full opening again, and each
    // WAV run ends with the final message alone.
    for (const auto& expected : { Expected { flacFormat, opening + StatusMessages::userGuideAt (folder) },
                                  Expected { wavFormat, StatusMessages::doneDownloading (folder) },
                                  Expected { wavFormat, StatusMessages::doneDownloading (folder) } })
    {
        {
            // outputFormat is changed under stateLock, the lock the job's state is read under.
            const juce::ScopedLock sl (job.job.stateLock);
            job.job.outputFormat = expected.format;
        }

        job.run();

        EXPECT_EQ (job.text(), expected.log);
        // The server still saw only the first run's two requests: with every bundle done, no later
        // run downloads anything.
        EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2 }));
        EXPECT_EQ (job.done(), 2);
        // The converted counter reads the library's file count on both WAV runs, including the
        // last one, and zero on the FLAC-kept run.
        EXPECT_EQ (job.converted(), expected.format == wavFormat ? library.fileCount() : 0);
    }

    // The last job's log went straight from the opening to the final message: nothing was converted.
    for (const auto& seen : job.polledTexts())
        EXPECT_FALSE (seen.startsWith ("Converting flac to wav")) << seen;

    EXPECT_EQ (everythingUnder (install), library.installedPaths (true));
}

TEST_F (DownloadJob, AFailedConversionEndsTheJobAfterTheDownloadLog)
{
    // No list in the bundles: the conversion cannot start. The log up to its message is the
    // whole download log as the window shows it before any conversion progress.
    const TestLibrary library (served, { 2, 2, 2000, false });
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    JobUnderTest job (install, wavFormat);

    job.run();

    // Unlike a successful conversion, which replaces the log, a failed one keeps the whole
    // download log and adds its message after it.
    EXPECT_EQ (withoutDots (job.text()),
               "Contacting server ...\n"
               "Downloading in folder: " + folder + "\n"
               "Downloading qvl bundle 1/2 \n"
               "Decompressing bundle\n"
               "Downloading qvl bundle 2/2 \n"
               "Decompressing bundle\n"
               "Download is complete! \n"
               "Converting flac files to wav format...\n"
               "Could not open flacs.txt to convert flac to wav!\nAborting\n");
    // Both bundles stay done, no file is converted and the FLAC tree remains.
    EXPECT_EQ (job.done(), 2);
    EXPECT_EQ (job.converted(), 0);
    EXPECT_EQ (everythingUnder (install), library.installedPaths (false));
}

//==============================================================================
TEST_F (DownloadJob, WithoutAFolderNothingHappensButTheMessage)
{
    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    // An empty File gives an empty destination folder; the preset counters show that the job
    // leaves them as they were.
    JobUnderTest job ({}, wavFormat);
    job.setCounters (1, 3);
    // The abort message is appended to this earlier text, not written over it.
    job.job.appendStatus ("earlier log\n");

    job.run();

    EXPECT_EQ (job.text(), "earlier log\nNo destinaation folder, aborting");
    // Not even the bundle information is requested.
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_EQ (job.done(), 1);
    EXPECT_EQ (job.converted(), 3);
}

TEST_F (DownloadJob, WithoutUsableBundleInformationTheJobEndsAtOnce)
{
    struct Case
    {
        const char* what;
        const char* config;
    };

    // Each case gives bundle information the job cannot use: a missing res, an error page, a JSON
    // value that is not an object, an empty reply, or no listener at all.
    const Case cases[] = {
        { "an object without res", R"({ "bundleinfo": { "bundlecount": 2, "filecount": 4 } })" },
        { "an HTML page", R"({ "endpoints": { "getbundleinfo": { "status": 500, "body": "<html>oops</html>" } } })" },
        { "a JSON array", R"({ "endpoints": { "getbundleinfo": { "json": [ { "res": 1 } ] } } })" },
        { "an empty body", R"({ "endpoints": { "getbundleinfo": { "body": "" } } })" },
        { "no server at all", nullptr },
    };

    const TestLibrary library (served, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<TestContentServer> server;

        // A null config leaves no server running, so the request cannot connect.
        if (c.config != nullptr)
            server = std::make_unique<TestContentServer> (served, juce::JSON::parse (c.config));

        JobUnderTest job (install, flacFormat);
        // One bundle done beforehand stays done, because the job ends before it touches the
        // counter.
        job.setCounters (1, 0);

        job.run();

        EXPECT_EQ (job.text(), "Contacting server ...\nCould not contact server, aborting download\n");
        EXPECT_EQ (job.done(), 1);
        // The install folder is not created when the job ends this early.
        EXPECT_FALSE (install.exists());

        if (server != nullptr)
        {
            // A server that did answer must not have been asked for any bundle.
            EXPECT_TRUE (bundleRequests (*server).isEmpty());
        }
    }
}

TEST_F (DownloadJob, OnlyThePresenceOfResCountsAndMissingSizesReadAsZero)
{
    struct Case
    {
        const char* what;
        const char* info;
        // Bundles counted as done before the run; the job must leave done at this value.
        int doneBefore;
        // The bundleCount the job must hold afterwards, taken from the server as given.
        int bundleCount;
    };

    // res is present in every case but never truthy, and the job still goes on: a missing
    // bundlecount reads as 0 and -3 stays -3.
    const Case cases[] = {
        { "res false, no sizes", R"({ "res": false })", 0, 0 },
        { "res null, a negative count", R"({ "res": null, "bundlecount": -3, "filecount": 9 })", 0, -3 },
        { "res an error text, every bundle done", R"({ "res": "error", "bundlecount": 2 })", 2, 2 },
    };

    const TestLibrary library (served, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestContentServer server (served, configWithInfo (juce::JSON::parse (c.info)));
        JobUnderTest job (install, flacFormat);
        job.setCounters (c.doneBefore, 0);

        job.run();

        // With no bundle left to fetch the log goes from the folder line straight to completion;
        // in the third case both bundles were already done, so neither is fetched.
        EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, c.bundleCount)
                                   + StatusMessages::downloadComplete + StatusMessages::userGuideAt (folder));
        EXPECT_EQ (job.job.bundleCount, c.bundleCount);
        EXPECT_TRUE (bundleRequests (server).isEmpty());
        EXPECT_EQ (job.done(), c.doneBefore);
    }
}

//==============================================================================
TEST_F (DownloadJob, AFailedBundleStepsTheCounterBackAndTheNextJobFetchesTheLastGoodOneAgain)
{
    // Bundle 3 is moved aside, so the server answers its request with a 404 page.
    const TestLibrary library (served, { 4, 1, 1000, true });
    const auto aside = scratch.getFile().getChildFile ("qvl3.zip");
    ASSERT_TRUE (library.bundle (3).moveFileTo (aside));
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    JobUnderTest job (install, flacFormat);

    job.run();

    // Bundles 1 and 2 install, then bundle 3 fails as a corrupt archive after its download.
    EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 2, 4)
                                             + failedAt (3, 4, afterDownload (StatusMessages::corruptArchive)));
    // done steps back from 2 to 1, so the next job fetches bundle 2 again, while currentBundle
    // reads 4 afterwards.
    EXPECT_EQ (job.done(), 1);
    EXPECT_EQ (job.job.currentBundle, 4);
    // The error page the server sent stays in tmp.zip after the failure.
    EXPECT_TRUE (install.getChildFile ("tmp.zip").loadFileAsString().contains ("404 Not Found"));

    // The bundle is back; the same object runs a second job, as a second click would.
    ASSERT_TRUE (aside.moveFileTo (library.bundle (3)));
    job.run();

    // The second run starts at bundle 2, one before the one that failed, and goes on through 4.
    EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 2, 4, 4) + StatusMessages::downloadComplete
                                             + StatusMessages::userGuideAt (folder));
    EXPECT_EQ (job.done(), 4);
    // Bundle 2 is fetched twice: 1, 2, 3 in the first job, then 2, 3, 4 in the second.
    EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2, 3, 2, 3, 4 }));
    EXPECT_EQ (everythingUnder (install), library.installedPaths (false));
}

TEST_F (DownloadJob, WhenEveryBundleFailsEachJobStepsBackUntilZero)
{
    served.createDirectory();   // serves nothing: every bundle is a 404 page
    TestContentServer server (served, juce::JSON::parse (R"({ "bundleinfo": { "res": 1, "bundlecount": 4, "filecount": 4 } })"));
    JobUnderTest job (install, wavFormat);
    // Starting with two done, each failed job steps done back by one, down to zero and no further.
    job.setCounters (2, 0);

    struct Expected { int failingBundle, doneAfter; };

    // With done 2, bundle 3 is next; it fails and done becomes 1. Then bundle 2 fails leaving 0,
    // then bundle 1 fails and done stays 0, and a fourth run repeats that.
    for (const auto& expected : { Expected { 3, 1 }, Expected { 2, 0 }, Expected { 1, 0 }, Expected { 1, 0 } })
    {
        job.run();

        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 0, 4)
                                                 + failedAt (expected.failingBundle, 4, afterDownload (StatusMessages::corruptArchive)));
        EXPECT_EQ (job.done(), expected.doneAfter);
    }
}

TEST_F (DownloadJob, EachWayABundleFailsHasItsMessageAndEndsTheJob)
{
    struct Case
    {
        const char* what;
        // Changes the served bundle 2 after the library is written, while bundle 1 stays good.
        std::function<void (const TestLibrary&, TestContentServer&)> breakBundleTwo;
        // The failure text expected after bundle 2's lines.
        std::function<juce::String (const juce::File& install)> failure;
        // Checks what the failure left in tmp.zip under the install folder.
        std::function<bool (const juce::File& tmpZip, const TestLibrary&)> leftBehind;
    };

    // Used by the cases where the archive downloads but extraction is refused: tmp.zip is expected
    // to be removed.
    const auto gone = [] (const juce::File& tmpZip, const TestLibrary&) { return ! tmpZip.exists(); };
    const auto holdsThePage = [] (const juce::File& tmpZip, const TestLibrary&)
    {
        return tmpZip.loadFileAsString().contains ("404 Not Found");
    };

    const Case cases[] = {
        { "the connection breaks off halfway through the body",
          [] (const TestLibrary& library, TestContentServer& server)
          {
              // Bundle 2 is sent in 2000-byte chunks 0.3 seconds apart and cut off after 6000
              // bytes, so tmp.zip holds exactly those 6000 bytes.
              server.setConfig (configWithInfo (library.bundleInfo(), R"({ "bundles": { "/qvl2.zip":
                  { "truncate_after": 6000, "chunk_size": 2000, "chunk_delay": 0.3 } } })"));
          },
          [] (const juce::File&) { return juce::String (StatusMessages::downloadTaskFailed); },
          [] (const juce::File& tmpZip, const TestLibrary&) { return tmpZip.getSize() == 6000; } },
        { "an error page in place of the archive",
          [] (const TestLibrary& library, TestContentServer&) { library.bundle (2).deleteFile(); },
          [] (const juce::File&) { return afterDownload (StatusMessages::corruptArchive); },
          holdsThePage },
        { "an archive without entries",
          [] (const TestLibrary& library, TestContentServer&) { HandMadeZip().writeTo (library.bundle (2)); },
          [] (const juce::File&) { return afterDownload (StatusMessages::corruptArchive); },
          [] (const juce::File& tmpZip, const TestLibrary& library)
          {
              // An archive with no entries is reported as corrupt, and tmp.zip keeps its exact
              // bytes.
              juce::MemoryBlock left, original;
              return tmpZip.loadFileAsData (left) && library.bundle (2).loadFileAsData (original) && left == original;
          } },
        { "an archive holding a symbolic link",
          [] (const TestLibrary& library, TestContentServer&)
          {
              // A regular entry next to a link to an absolute path outside the install folder; the
              // extraction is refused and names the link.
              HandMadeZip().file ("samples/ok.flac", "x").symbolicLink ("samples/passwd", "/etc/passwd")
                           .writeTo (library.bundle (2));
          },
          [] (const juce::File&)
          {
              return afterDownload (StatusMessages::extractFailed + StatusMessages::symbolicLinkRefused ("samples/passwd"));
          },
          gone },
        { "an archive with an entry leading out of the folder",
          [] (const TestLibrary& library, TestContentServer&)
          {
              // An entry whose path climbs one level above the install folder.
              HandMadeZip().file ("../escaped.txt", "x").writeTo (library.bundle (2));
          },
          [] (const juce::File&)
          {
              return afterDownload (StatusMessages::extractFailed + juce::String ("Entry ../escaped.txt is outside the target directory"));
          },
          gone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleting Data, the parent of install, also clears any escaped.txt left by an earlier
        // case.
        install.getParentDirectory().deleteRecursively();
        const TestLibrary library (served, {});
        TestContentServer server (served, configWithInfo (library.bundleInfo()));
        c.breakBundleTwo (library, server);
        JobUnderTest job (install, wavFormat);

        job.run();

        // Bundle 1 installs and bundle 2 fails, and done ends at zero: the failure steps the
        // counter back past bundle 1 as well.
        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 1, 2) + failedAt (2, 2, c.failure (install)));
        EXPECT_EQ (job.done(), 0);
        EXPECT_EQ (job.converted(), 0);
        // Nothing lands beside the install folder, where ../escaped.txt would resolve.
        EXPECT_FALSE ((scratch.getFile().getChildFile ("Data/escaped.txt")).exists());
        EXPECT_TRUE (c.leftBehind (install.getChildFile ("tmp.zip"), library));
    }
}

TEST_F (DownloadJob, ADownloadThatCannotStartFailsTheBundle)
{
    const TestLibrary library (served, {});

    {
        SCOPED_TRACE ("the installation folder cannot be made");
        const auto blocked = scratch.getFile().getChildFile ("blocked/qvl");
        // A file named "blocked" stands where the install folder's parent must be, so the folder
        // cannot be made; the bundle information is fetched but no bundle is requested.
        blocked.getParentDirectory().replaceWithText ("a file where a folder should be");
        TestContentServer server (served, configWithInfo (library.bundleInfo()));
        JobUnderTest job (blocked, flacFormat);

        job.run();

        EXPECT_EQ (job.text(), logOfBundles (blocked.getFullPathName(), 1, 0, 2)
                                   + failedAt (1, 2, StatusMessages::couldNotCreateTask));
        EXPECT_TRUE (bundleRequests (server).isEmpty());
        EXPECT_EQ (job.done(), 0);
    }

    {
        SCOPED_TRACE ("the server is gone once the bundle information has come");
        TestContentServer server (served, configWithInfo (library.bundleInfo()));
        JobUnderTest job (install, flacFormat);
        // With bundle 1 already done the job asks for bundle 2, and by then the server has
        // stopped.
        job.setCounters (1, 0);

        job.start();
        // The folder line shows the bundle information has arrived, so the server is stopped only
        // after that.
        ASSERT_TRUE (job.waitForText ([] (const juce::String& t) { return t.contains ("Downloading in folder"); }));
        server.stop();
        job.finish();

        EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, 2) + failedAt (2, 2, StatusMessages::couldNotCreateTask));
        EXPECT_EQ (job.done(), 0);
        // tmp.zip is created, empty, before the download task fails to start.
        EXPECT_TRUE (install.getChildFile ("tmp.zip").existsAsFile());
        EXPECT_EQ (install.getChildFile ("tmp.zip").getSize(), 0);
    }
}

//==============================================================================
enum class RedirectedRequest { bundleInformation, secondBundle };

// Gives gtest a readable name for the parameter in its failure output.
void PrintTo (RedirectedRequest request, std::ostream* out)
{
    *out << (request == RedirectedRequest::bundleInformation ? "the bundle information" : "bundle 2");
}

class RedirectedJob : public DownloadJob,
                      public ::testing::WithParamInterface<std::tuple<RedirectedRequest, RedirectCase>>
{
};

TEST_P (RedirectedJob, GoesOnOnlyOverHttpsAndNeverReachesThePlainHttpServer)
{
    const auto [request, redirect] = GetParam();
    const TestLibrary library (served, {});
    auto config = configWithInfo (library.bundleInfo());
    // Per-request behaviours, keyed by endpoint name or by bundle path, depending on which request
    // is redirected.
    auto redirected = juce::var (new juce::DynamicObject());

    if (request == RedirectedRequest::bundleInformation)
    {
        redirected.getDynamicObject()->setProperty ("getbundleinfo", redirect.behaviour());
        config.getDynamicObject()->setProperty ("endpoints", redirected);
    }
    else
    {
        redirected.getDynamicObject()->setProperty ("/qvl2.zip", redirect.behaviour());
        config.getDynamicObject()->setProperty ("bundles", redirected);
    }

    // Serves the same library: a job that reached it would install from it.
    TestContentServer server (served, config);
    // A second server on plain HTTP serves the same library; the final check requires that it
    // never got a request.
    TestContentServer plain (TestContentServer::PlainHttp (plainHttpPort), served, config);
    JobUnderTest job (install, flacFormat);

    job.run();

    // A followed redirect installs everything; a refused one ends the job before the folder line
    // when it is on the bundle information, and fails bundle 2 when it is on that bundle.
    if (redirect.followed)
    {
        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 2, 2) + StatusMessages::downloadComplete
                                                 + StatusMessages::userGuideAt (folder));
        EXPECT_EQ (everythingUnder (install), library.installedPaths (false));
        EXPECT_EQ (job.done(), 2);
    }
    else if (request == RedirectedRequest::bundleInformation)
    {
        EXPECT_EQ (job.text(), juce::String (StatusMessages::contactingServer) + StatusMessages::couldNotContactServer);
        EXPECT_FALSE (install.exists());
        EXPECT_EQ (job.done(), 0);
    }
    else
    {
        EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 1, 1, 2) + failedAt (2, 2, StatusMessages::couldNotCreateTask));
        // The refused redirect leaves tmp.zip empty.
        EXPECT_EQ (install.getChildFile ("tmp.zip").getSize(), 0);
        EXPECT_EQ (job.done(), 0);
    }

    EXPECT_TRUE (plain.requests().isEmpty()) << plain.debugLog();
}

INSTANTIATE_TEST_SUITE_P (Locations, RedirectedJob,
                          ::testing::Combine (::testing::Values (RedirectedRequest::bundleInformation,
                                                                 RedirectedRequest::secondBundle),
                                              ::testing::ValuesIn (redirectCases())),
                          [] (const auto& testInfo)
                          {
                              // Test names join the redirected request and the redirect case's
                              // name.
                              const auto request = std::get<0> (testInfo.param) == RedirectedRequest::bundleInformation
                                                       ? "BundleInformation" : "SecondBundle";
                              return request + std::string (std::get<1> (testInfo.param).name);
                          });

//==============================================================================
TEST_F (DownloadJob, AStopDuringTheInitialWaitEndsItAtOnce)
{
    const TestLibrary library (served, {});
    TestContentServer server (served, configWithInfo (library.bundleInfo()));
    JobUnderTest job (install, wavFormat);

    job.start();
    ASSERT_TRUE (job.waitForText ([] (const juce::String& t) { return t.contains ("Downloading in folder"); }));
    const auto stopAsked = juce::Time::getMillisecondCounter();
    // stopThread (-1) waits with no timeout, so stopTook measures how long the job took to act on
    // the stop.
    job.job.stopThread (-1);
    const auto stopTook = juce::Time::getMillisecondCounter() - stopAsked;
    job.finish();

    // The wait alone would have lasted two seconds.
    EXPECT_LT (stopTook, 1000u);
    // The log ends after the folder line with the stop message, and no bundle was requested.
    EXPECT_EQ (job.text(), logOfBundles (folder, 1, 0, 2) + StatusMessages::downloadStopped);
    EXPECT_TRUE (bundleRequests (server).isEmpty());
    EXPECT_EQ (job.done(), 0);
}

TEST_F (DownloadJob, AStopDuringADownloadLetsThatBundleBeInstalledAndTheNextJobGoesOn)
{
    const TestLibrary library (served, { 3, 2, 8000, true });
    // slowBundle (1) slows the serving of bundle 1, giving the test time to stop mid-download.
    TestContentServer server (served, configWithInfo (library.bundleInfo(), slowBundle (1)));
    JobUnderTest job (install, flacFormat);

    job.start();
    // The first progress dot after bundle 1's line shows that its download has begun.
    ASSERT_TRUE (job.waitForText ([] (const juce::String& t) { return t.contains ("bundle 1/3 ."); }));
    job.job.stopThread (-1);
    job.finish();

    const auto log = withoutDots (job.text());
    // The stopped bundle still finishes and installs: done is 1, its files are present and nothing
    // more is requested.
    EXPECT_EQ (log, logOfBundles (folder, 1, 1, 3) + StatusMessages::downloadStopped);
    EXPECT_EQ (job.done(), 1);
    EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1 }));
    EXPECT_TRUE (install.getChildFile ("samples/bundle1/take2.flac").existsAsFile());
    // tmp.zip is removed once that bundle is extracted.
    EXPECT_FALSE (install.getChildFile ("tmp.zip").exists());

    job.run();

    // The second run resumes at bundle 2 and fetches only 2 and 3.
    EXPECT_EQ (withoutDots (job.text()), logOfBundles (folder, 2, 3, 3) + StatusMessages::downloadComplete
                                             + StatusMessages::userGuideAt (folder));
    EXPECT_EQ (bundleRequests (server), fpathsOf ({ 1, 2, 3 }));
    EXPECT_EQ (everythingUnder (install), library.installedPaths (false));
}

TEST_F (DownloadJob, AStopDuringTheLastBundleStillCompletesAndConverts)
{
    const TestLibrary library (served, { 2, 2, 8000, true });
    TestContentServer server (served, configWithInfo (library.bundleInfo(), slowBundle (2)));
    JobUnderTest job (install, wavFormat);

    job.start();
    ASSERT_TRUE (job.waitForText ([] (const juce::String& t) { return t.contains ("bundle 2/2 ."); }));
    // A stop during the last bundle does not show in the log: the job completes, converts every
    // file and ends with the final message.
    job.job.stopThread (-1);
    job.finish();

    EXPECT_EQ (job.text(), StatusMessages::doneDownloading (folder));
    EXPECT_EQ (job.done(), 2);
    EXPECT_EQ (job.converted(), library.fileCount());
    EXPECT_EQ (everythingUnder (install), library.installedPaths (true));
}
