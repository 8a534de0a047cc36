#pragma once

#include "DownloadThread.h"
#include "StatusMessages.h"

#include "TestContentServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

/* Shared by the tests that run whole installation jobs against the test content server. */

// The engine's output formats, under the short names that the job tests use.
inline constexpr int wavFormat = DownloadThread::wavFormat;
inline constexpr int flacFormat = DownloadThread::flacFormat;
inline constexpr int jobTimeoutMs = 120000;
inline constexpr int textTimeoutMs = 30000;

//==============================================================================
/** One DownloadThread with its job inputs set, run as the window runs it, and watched the way
    the window's poll watches it, through the same tryCopyStatusText, every few milliseconds.
*/
class JobUnderTest final
{
public:
    JobUnderTest (const juce::File& installFolder, int format)
    {
        const juce::ScopedLock sl (job.stateLock);
        job.destFolder = installFolder.getFullPathName();
        job.outputFormat = format;
    }

    ~JobUnderTest()
    {
        job.stopThread (-1);
        stopPolling();
    }

    void start()
    {
        stopPolling();

        {
            const juce::ScopedLock sl (pollLock);
            polled.clear();
        }

        polling = true;
        poller = std::thread ([this] { poll(); });
        job.startThread();
    }

    /** Waits for the job to end; every ending leaves the write guard down. */
    void finish()
    {
        EXPECT_TRUE (job.waitForThreadToExit (jobTimeoutMs));
        stopPolling();

        const juce::ScopedLock sl (job.stateLock);
        EXPECT_FALSE (job.writingStatus);
    }

    void run()
    {
        start();
        finish();
    }

    bool waitForText (const std::function<bool (const juce::String&)>& isThere)
    {
        for (auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) textTimeoutMs;
             juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (2))
            if (isThere (text()))
                return true;

        return false;
    }

    juce::String text() const
    {
        const juce::ScopedLock sl (job.stateLock);
        return job.statusText;
    }

    int done() const
    {
        const juce::ScopedLock sl (job.stateLock);
        return job.doneCount;
    }

    int converted() const
    {
        const juce::ScopedLock sl (job.stateLock);
        return job.convertedCount;
    }

    void setCounters (int done, int converted)
    {
        const juce::ScopedLock sl (job.stateLock);
        job.doneCount = done;
        job.convertedCount = converted;
    }

    /** Every text the poll copied during the last job, each once, in the order first seen. */
    juce::StringArray polledTexts() const
    {
        const juce::ScopedLock sl (pollLock);
        return polled;
    }

    DownloadThread job;

private:
    void poll()
    {
        while (polling)
        {
            if (const auto copy = job.tryCopyStatusText(); copy.has_value() && copy->isNotEmpty())
            {
                const juce::ScopedLock sl (pollLock);

                if (polled.isEmpty() || polled[polled.size() - 1] != *copy)
                    polled.add (*copy);
            }

            juce::Thread::sleep (5);
        }
    }

    void stopPolling()
    {
        polling = false;

        if (poller.joinable())
            poller.join();
    }

    std::atomic<bool> polling { false };
    std::thread poller;
    juce::CriticalSection pollLock;
    juce::StringArray polled;
};

//==============================================================================
/** The log without the progress dots, whose number depends on the download's speed. */
inline juce::String withoutDots (const juce::String& log)
{
    static const std::regex bundleLineDots (R"((Downloading qvl bundle -?\d+/-?\d+ )\.+)");
    return std::regex_replace (log.toStdString(), bundleLineDots, "$1");
}

/** The opening of a job's log up to and including the bundles from..to, all extracted. */
inline juce::String logOfBundles (const juce::String& folder, int from, int to, int count)
{
    auto log = juce::String (StatusMessages::contactingServer) + StatusMessages::downloadingInFolder (folder);

    for (int n = from; n <= to; ++n)
        log << StatusMessages::downloadingBundle ("qvl", n, count) << StatusMessages::decompressingBundle;

    return log;
}

/** A failure found once the bundle has arrived, after the line that announces its extraction. */
inline juce::String afterDownload (const juce::String& failure)
{
    return StatusMessages::decompressingBundle + failure;
}

inline juce::String failedAt (int n, int count, const juce::String& failure)
{
    return StatusMessages::downloadingBundle ("qvl", n, count) + failure + StatusMessages::bundleFailed;
}

inline juce::StringArray bundleRequests (const TestContentServer& server)
{
    juce::StringArray fetched;

    for (const auto& request : server.requests())
        if (request.path == "/api1709/getzip")
            fetched.add (request.query);

    return fetched;
}

inline juce::StringArray fpathsOf (std::initializer_list<int> bundles)
{
    juce::StringArray fpaths;

    for (auto n : bundles)
        fpaths.add ("fpath=%2Fqvl" + juce::String (n) + ".zip");

    return fpaths;
}

inline juce::StringArray everythingUnder (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                juce::File::FollowSymlinks::no))
        paths.add (f.getRelativePathFrom (folder));

    paths.sort (false);
    return paths;
}

inline juce::var configWithInfo (const juce::var& info, const juce::String& extraJson = "{}")
{
    auto config = juce::JSON::parse (extraJson);
    config.getDynamicObject()->setProperty ("bundleinfo", info);
    return config;
}

// A bundle served in pieces with pauses between them, so that its download takes a while.
inline juce::String slowBundle (int n)
{
    return R"({ "bundles": { "/qvl)" + juce::String (n) + R"(.zip": { "chunk_size": 8192, "chunk_delay": 0.3 } } })";
}
