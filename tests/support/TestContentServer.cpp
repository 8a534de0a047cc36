/*
 * Runs the Python content server as a child process for a test and reads back what it recorded. A
 * constructor makes a private work folder for the config, request log, ready marker and error log,
 * writes the config, starts the script with those paths and polls for the marker. The script and
 * this class share state only through those files: setConfig replaces the config by a rename, and
 * requests and refusedConnections parse the whole log again, one JSON value per non-empty line, on
 * each call. stop kills the process; the destructor stops it and deletes the work folder.
 */
#include "TestContentServer.h"

#include "ContentServer.h"

#include <gtest/gtest.h>

namespace
{
    // Generous: a busy machine can take many seconds to start Python and load its TLS library.
    constexpr int startTimeoutMs = 60000;

    // The sandbox names its certificate folder in QUENVALE_TEST_CERTS; when that is unset the path
    // is empty and no certificate file is found there.
    juce::File certificateFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("QUENVALE_TEST_CERTS", {}));
    }

    TestContentServer::Request requestFromLogEntry (const juce::var& entry)
    {
        TestContentServer::Request request;
        request.method = entry["method"].toString();
        request.line = entry["line"].toString();
        request.path = entry["path"].toString();
        // A query key missing from the entry means the request had no "?", while a present but
        // empty query still sets hasQuery.
        request.hasQuery = ! entry["query"].isVoid();
        request.query = request.hasQuery ? entry["query"].toString() : juce::String();

        // Each header is logged as a two-element array of name and value; set lets a later header
        // of the same name replace an earlier one.
        if (auto* headers = entry["headers"].getArray())
            for (auto& header : *headers)
                request.headers.set (header[0].toString(), header[1].toString());

        return request;
    }
}

//==============================================================================
TestContentServer::TestContentServer (const juce::File& bundleFolder, const juce::var& config, Certificate certificate)
    : TestContentServer (bundleFolder, config, certificate, std::nullopt)
{
}

// Plain HTTP passes trusted only to fill the parameter: commandLine adds no certificate arguments
// when plain is set.
TestContentServer::TestContentServer (PlainHttp plainHttp, const juce::File& bundleFolder, const juce::var& config)
    : TestContentServer (bundleFolder, config, Certificate::trusted, plainHttp)
{
}

TestContentServer::TestContentServer (const juce::File& bundleFolder, const juce::var& config, Certificate certificate,
                                      std::optional<PlainHttp> plainHttp)
    : work (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("quenvale-server-" + juce::String::toHexString (juce::Random().nextInt64()))),
      plain (plainHttp)
{
    work.createDirectory();
    configFile = work.getChildFile ("config.json");
    logFile = work.getChildFile ("requests.log");
    readyFile = work.getChildFile ("ready");
    errorFile = work.getChildFile ("errors.log");

    // Only an expectation, so construction carries on outside the sandbox and the failure is
    // reported with the rest.
    EXPECT_TRUE (isSandboxed()) << "the content server needs run-in-sandbox";
    // A void config becomes an empty JSON object, so a config file exists before the script
    // starts.
    setConfig (config.isVoid() ? juce::var (new juce::DynamicObject()) : config);

    // running is true only when the process started and its ready file appeared within the
    // timeout.
    running = process.start (commandLine (bundleFolder, certificate), 0) && waitUntilListening();
    EXPECT_TRUE (running) << "the content server did not start: " << errorFile.loadFileAsString();
}

TestContentServer::~TestContentServer()
{
    stop();
    work.deleteRecursively();
}

juce::StringArray TestContentServer::commandLine (const juce::File& bundleFolder, Certificate certificate) const
{
    const auto name = certificateName (certificate);
    const juce::File script (juce::String (QUENVALE_TEST_SUPPORT_DIR) + "/content_server.py");

    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(),
                             "--config", configFile.getFullPathName(),
                             "--log", logFile.getFullPathName(),
                             "--ready-file", readyFile.getFullPathName(),
                             "--errors", errorFile.getFullPathName() };

    if (plain.has_value())
        args.addArray ({ "--plain", "--port", juce::String (plain->port) });
    else
        args.addArray ({ "--port", juce::String (ContentServer::port),
                         "--cert", certificateFolder().getChildFile (name + ".pem").getFullPathName(),
                         "--key", certificateFolder().getChildFile (name + ".key").getFullPathName() });

    // A default File means no bundle folder was given, so no --bundles argument is passed.
    if (bundleFolder != juce::File())
        args.addArray ({ "--bundles", bundleFolder.getFullPathName() });

    return args;
}

bool TestContentServer::waitUntilListening()
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (readyFile.existsAsFile())
            return true;

        // A process that has already exited will never write the ready file, so this returns now
        // instead of waiting out the full 60 s.
        if (! process.isRunning())
            return false;

        juce::Thread::sleep (10);
    }

    return false;
}

juce::String TestContentServer::certificateName (Certificate certificate)
{
    switch (certificate)
    {
        case Certificate::untrusted: return "untrusted";
        case Certificate::expired:   return "expired";
        case Certificate::otherHost: return "otherhost";
        case Certificate::trusted:   break;
    }

    return "trusted";
}

//==============================================================================
void TestContentServer::setConfig (const juce::var& config)
{
    setConfig (juce::JSON::toString (config));
}

void TestContentServer::setConfig (const juce::String& json)
{
    // Written beside and renamed over, so the server never reads half a config.
    const auto part = work.getChildFile ("config.json.part");
    // ASSERT_TRUE returns from this void method on failure, so the rename is skipped and the
    // previous config stays in place.
    ASSERT_TRUE (part.replaceWithText (json, false, false, "\n"));
    ASSERT_TRUE (part.moveFileTo (configFile));
}

juce::Array<juce::var> TestContentServer::logEntries() const
{
    juce::Array<juce::var> entries;
    juce::StringArray lines;
    lines.addLines (logFile.loadFileAsString());

    for (auto& line : lines)
        if (line.isNotEmpty())
            entries.add (juce::JSON::parse (line));

    return entries;
}

juce::Array<TestContentServer::Request> TestContentServer::requests() const
{
    juce::Array<Request> result;

    // Entries without a "line" key are connection events rather than requests, and are skipped
    // here.
    for (auto& entry : logEntries())
        if (entry.hasProperty ("line"))
            result.add (requestFromLogEntry (entry));

    return result;
}

juce::StringArray TestContentServer::refusedConnections (int waitMs) const
{
    // jmax turns a negative wait into zero, so the log is scanned once and whatever it holds is
    // returned at once.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);

    for (;;)
    {
        juce::StringArray reasons;

        for (auto& entry : logEntries())
        {
            const auto event = entry["event"].toString();

            // A failed handshake contributes its logged reason; a connection closed without a
            // request contributes the event name itself.
            if (event == "handshake-failed")
                reasons.add (entry["reason"].toString());
            else if (event == "closed-without-request")
                reasons.add (event);
        }

        if (! reasons.isEmpty() || juce::Time::getMillisecondCounter() >= deadline)
            return reasons;

        juce::Thread::sleep (20);
    }
}

juce::String TestContentServer::debugLog() const
{
    return "requests:\n" + logFile.loadFileAsString() + "errors:\n" + errorFile.loadFileAsString();
}

//==============================================================================
void TestContentServer::stop()
{
    if (process.isRunning())
    {
        process.kill();
        // The wait is bounded by the same 60 s as the start, so a process that ignores the kill
        // cannot hang the test forever.
        process.waitForProcessToFinish (startTimeoutMs);
    }

    // Cleared in every case; the process is never started again, so a stopped server stays
    // stopped.
    running = false;
}

bool TestContentServer::isRunning() const
{
    return running;
}

bool TestContentServer::isSandboxed()
{
    return certificateFolder().getChildFile ("trusted.pem").existsAsFile();
}

juce::String TestContentServer::host()
{
    return juce::SystemStats::getEnvironmentVariable ("QUENVALE_CONTENT_HOST", {});
}

juce::String TestContentServer::baseUrl()
{
    return "https://" + host() + ":" + juce::String (ContentServer::port);
}

juce::String TestContentServer::plainBaseUrl (PlainHttp plainHttp)
{
    return "http://" + host() + ":" + juce::String (plainHttp.port);
}
