#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A real HTTPS content server on the client's port (ContentServer::port) of loopback, for tests run inside run-in-sandbox.

    It runs content_server.py in a child process, serving a folder of bundles, and records every
    request as it arrived on the wire. Its behaviour is a JSON config (see README.md next to this
    file) that can be replaced at any time; the server reads it again for every request.
*/
class TestContentServer final
{
public:
    /** The certificates that run-in-sandbox makes; only "trusted" passes the client's checks. */
    enum class Certificate
    {
        trusted,
        untrusted,  // signed by a CA that nothing trusts
        expired,    // signed by the trusted CA, but out of date
        otherHost   // signed by the trusted CA, for another host name
    };

    friend void PrintTo (Certificate certificate, std::ostream* out)
    {
        *out << certificateName (certificate);
    }

    /** One request line as it arrived. query is empty and hasQuery false when there was no "?". */
    struct Request
    {
        juce::String method, line, path, query;
        bool hasQuery = false;
        juce::StringPairArray headers;
    };

    /** Starts the server and waits until it listens; the test fails (via gtest) when it cannot. */
    explicit TestContentServer (const juce::File& bundleFolder = {},
                                const juce::var& config = {},
                                Certificate certificate = Certificate::trusted);

    /** Plain HTTP (no TLS) on a port other than the content server's: what a redirect away from https would reach. */
    struct PlainHttp
    {
        explicit PlainHttp (int portToListenOn) : port (portToListenOn) {}

        int port;
    };

    /** Starts a plain-HTTP server with the same answers, log and config as the HTTPS one. */
    explicit TestContentServer (PlainHttp plainHttp, const juce::File& bundleFolder = {}, const juce::var& config = {});

    /** Stops the server; connections it still holds are cut. */
    ~TestContentServer();

    /** Replaces the whole behaviour config. Takes effect from the next connection or request. */
    void setConfig (const juce::var& config);
    void setConfig (const juce::String& json);

    /** The requests recorded so far, in order of arrival. */
    juce::Array<Request> requests() const;

    /** The connections that ended without a request: a failed TLS handshake (its reason), or a
        client that completed the handshake and hung up ("closed-without-request"), as curl does
        when it rejects the certificate. The server notes them a moment after the client gives
        up, which on a busy machine can be seconds, so this waits up to waitMs for at least one.
    */
    juce::StringArray refusedConnections (int waitMs = 30000) const;

    /** The raw request log and error output, for failure messages. */
    juce::String debugLog() const;

    /** Ends the server now (it cannot be started again; make a new one). */
    void stop();

    bool isRunning() const;

    /** True when run inside run-in-sandbox, which the server and its clients need. */
    static bool isSandboxed();

    /** The content server's host name as the sandbox resolves it. */
    static juce::String host();

    /** The file name of a certificate in the sandbox's folder: "trusted", "untrusted", ... */
    static juce::String certificateName (Certificate certificate);

    /** "https://<host>:<port>", the base of every URL the server answers. */
    static juce::String baseUrl();

    /** "http://<host>:<port>", the base of a plain-HTTP server's URLs. */
    static juce::String plainBaseUrl (PlainHttp plainHttp);

private:
    TestContentServer (const juce::File& bundleFolder, const juce::var& config, Certificate certificate,
                       std::optional<PlainHttp> plainHttp);

    juce::StringArray commandLine (const juce::File& bundleFolder, Certificate certificate) const;
    bool waitUntilListening();
    juce::Array<juce::var> logEntries() const;

    const juce::File work;
    const std::optional<PlainHttp> plain;
    juce::File configFile, logFile, readyFile, errorFile;
    juce::ChildProcess process;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestContentServer)
};
