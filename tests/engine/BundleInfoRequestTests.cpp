/*
 * Checks how a bundle-info fetch through DownloadThread::getJSONURL turns what a local
 * TestContentServer sends into a juce::var: an object or array when the body holds one, void in
 * every other case. Each test builds a server config with the helpers in the anonymous namespace,
 * either as a "bundleinfo" answer or as "getbundleinfo" endpoint behaviour (body, status,
 * redirects, chunking, hanging, length). It then fetches once while the server object is alive,
 * and checks both the parsed value and the requests the server recorded. Parameterised suites run
 * the same checks over answer bodies, redirect locations and refused certificates.
 */
#include "BoundedJsonAnswer.h"
#include "ContentServer.h"
#include "DownloadThread.h"
#include "RedirectCases.h"
#include "TestContentServer.h"

#include <gtest/gtest.h>

namespace
{
    // juce::JSON::parse gives a void var for malformed text, so a mistyped literal here silently
    // yields an empty config rather than a failing test.
    juce::var config (const char* json)
    {
        return juce::JSON::parse (juce::String::fromUTF8 (json));
    }

    /** A config whose getbundleinfo answer has this behaviour (status, body, ...). */
    juce::var answering (const juce::var& behaviour)
    {
        // Produces {"endpoints": {"getbundleinfo": behaviour}}; tests that also need a
        // "bundleinfo" answer add that key to the returned object afterwards, as the redirect
        // suite does.
        auto endpoints = juce::var (new juce::DynamicObject());
        endpoints.getDynamicObject()->setProperty ("getbundleinfo", behaviour);
        auto whole = juce::var (new juce::DynamicObject());
        whole.getDynamicObject()->setProperty ("endpoints", endpoints);
        return whole;
    }

    // The body is sent as given, so it need not be JSON at all; status defaults to 200 so most
    // cases vary only the body.
    juce::var withBody (const juce::String& body, int status = 200)
    {
        auto behaviour = juce::var (new juce::DynamicObject());
        behaviour.getDynamicObject()->setProperty ("body", body);
        behaviour.getDynamicObject()->setProperty ("status", status);
        return behaviour;
    }

    /** An answer object with "res" that is exactly this many bytes long. */
    juce::String answerOfSize (juce::int64 bytes)
    {
        // The padding length is the total minus the fixed opening (16 characters) and closing (2
        // characters), so for 100 bytes it is 82 and the result is exactly 100 characters. All
        // characters are ASCII, so characters and bytes agree.
        const juce::String opening (R"({"res":1,"pad":")"), closing (R"("})");
        return opening + juce::String::repeatedString ("x", (int) bytes - opening.length() - closing.length()) + closing;
    }

    /** An answer object with "res" whose arrays and objects nest this deeply (the object counts). */
    juce::String answerNested (int depth)
    {
        // The outer object is one level, so depth - 1 brackets are added: depth 3 gives
        // {"res":1,"n":[[]]}.
        return R"({"res":1,"n":)" + juce::String::repeatedString ("[", depth - 1)
               + juce::String::repeatedString ("]", depth - 1) + "}";
    }

    // Goes through the same URL and download path the engine uses, so every check here is against
    // the real request rather than a stand-alone parser.
    juce::var fetchBundleInfo()
    {
        return DownloadThread::getJSONURL (ContentServer::bundleInfoUrl());
    }
}

//==============================================================================
TEST (BundleInfoRequest, GoesOutWithoutQueryOrAddedHeadersAndReadsTheAnswerObject)
{
    // The "bundleinfo" key sets the object the default getbundleinfo endpoint answers with.
    TestContentServer server ({}, config (R"({ "bundleinfo": { "res": 1, "bundlecount": 12, "filecount": 250 } })"));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_TRUE (answer.hasProperty ("res"));
    EXPECT_EQ (12, (int) answer.getProperty ("bundlecount", 0));
    EXPECT_EQ (250, (int) answer.getProperty ("filecount", 0));

    const auto requests = server.requests();
    ASSERT_EQ (1, requests.size());
    // The request line is compared exactly, so any change of method, path or HTTP version fails
    // here.
    EXPECT_EQ (juce::String ("GET /api1709/getbundleinfo HTTP/1.1"), requests[0].line);
    EXPECT_FALSE (requests[0].hasQuery);

    // Only what the platform's HTTP client sends by itself.
    auto headerNames = requests[0].headers.getAllKeys();
    // Sorting ignoring case makes the comparison independent of the order in which the server
    // recorded the headers.
    headerNames.sort (true);
    EXPECT_EQ (juce::String ("Accept,Host,User-Agent"), headerNames.joinIntoString (","));
    // The Host header must carry the explicit port, since the server does not listen on the
    // default HTTPS port.
    EXPECT_EQ (TestContentServer::host() + ":" + juce::String (ContentServer::port), requests[0].headers["Host"]);
}

//==============================================================================
struct AnswerCase
{
    const char* name;
    juce::String body;
    int status;
    // object means an object holding "res" is returned, array means a top-level array is passed
    // through as it stands, and none means the fetch gives a void var.
    enum Expected { object, array, none } expected;
};

// gtest uses this overload when printing a parameter in failure messages, so the case name is
// shown instead of a byte dump of the struct.
void PrintTo (const AnswerCase& answerCase, std::ostream* out)
{
    *out << answerCase.name;
}

class BundleInfoAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P (BundleInfoAnswers, AreParsedRegardlessOfStatus)
{
    const auto& answerCase = GetParam();
    // The status is varied along with the body, so the cases show that the body is parsed whatever
    // the status says.
    TestContentServer server ({}, answering (withBody (answerCase.body, answerCase.status)));

    const auto answer = fetchBundleInfo();

    switch (answerCase.expected)
    {
        case AnswerCase::object:
            ASSERT_TRUE (answer.isObject());
            EXPECT_TRUE (answer.hasProperty ("res"));
            break;

        case AnswerCase::array:
            EXPECT_TRUE (answer.isArray());
            EXPECT_FALSE (answer.hasProperty ("res"));
            break;

        case AnswerCase::none:
            EXPECT_TRUE (answer.isVoid()) << juce::JSON::toString (answer, true);
            break;
    }

    // Exactly one request, whatever the answer: neither an error status nor an unreadable body
    // leads to a retry.
    EXPECT_EQ (1, server.requests().size());
}

// The lambda names each instance after its case, so names must stay unique and valid test
// identifiers. Text after a complete object is ignored, but anything other than white space or a
// byte order mark before it gives void, which is why HtmlPage fails although it contains an
// object. Bare scalars give void, while an array is returned. Both bounds are inclusive: maxBytes
// and maxNesting themselves still parse. In BracketsInsideText the 200 bracket characters lie
// inside a string, so they do not count as nesting, and the escaped quote does not end that
// string.
INSTANTIATE_TEST_SUITE_P (Bodies, BundleInfoAnswers, ::testing::Values (
    AnswerCase { "Plain",               R"({"res":1,"bundlecount":12,"filecount":250})",       200, AnswerCase::object },
    AnswerCase { "LeadingWhiteSpace",   " \r\n\t\n  {\"res\": 1}",                               200, AnswerCase::object },
    AnswerCase { "TrailingText",        R"({"res":1} and then <b>some</b> other text)",         200, AnswerCase::object },
    AnswerCase { "ResNull",             R"({"res":null})",                                      200, AnswerCase::object },
    AnswerCase { "ResFalse",            R"({"res":false})",                                     200, AnswerCase::object },
    AnswerCase { "ResText",             R"({"res":"maintenance"})",                             200, AnswerCase::object },
    AnswerCase { "Utf8ByteOrderMark",   juce::String::fromUTF8 ("\xef\xbb\xbf{\"res\":1}"),   200, AnswerCase::object },
    AnswerCase { "ServerError",         R"({"res":1,"bundlecount":3})",                         500, AnswerCase::object },
    AnswerCase { "NotFound",            R"({"res":"no such library"})",                         404, AnswerCase::object },
    AnswerCase { "Array",               R"([{"res":1}])",                                       200, AnswerCase::array },
    AnswerCase { "Empty",               "",                                                     200, AnswerCase::none },
    AnswerCase { "WhiteSpaceOnly",      " \r\n \n\t",                                           200, AnswerCase::none },
    AnswerCase { "HtmlPage",            "<!DOCTYPE html><html><body>{\"res\":1}</body></html>", 200, AnswerCase::none },
    AnswerCase { "HtmlErrorPage",       "<html><body>Internal Server Error</body></html>",      500, AnswerCase::none },
    AnswerCase { "CutOffObject",        R"({"res":1,"bundlecount":)",                           200, AnswerCase::none },
    AnswerCase { "BrokenInside",        R"({"res":1,,"bundlecount":3})",                        200, AnswerCase::none },
    AnswerCase { "BareNumber",          "42",                                                   200, AnswerCase::none },
    AnswerCase { "BareString",          R"("res")",                                             200, AnswerCase::none },
    AnswerCase { "BareTrue",            "true",                                                 200, AnswerCase::none },
    AnswerCase { "BareNull",            "null",                                                 200, AnswerCase::none },
    // Bounds that no real answer comes near: beyond them the answer is not read or not parsed,
    // instead of exhausting memory or the stack of the parser, which descends once per level.
    AnswerCase { "AtTheSizeBound",      answerOfSize (BoundedJsonAnswer::maxBytes),             200, AnswerCase::object },
    AnswerCase { "BeyondTheSizeBound",  answerOfSize (BoundedJsonAnswer::maxBytes + 1),         200, AnswerCase::none },
    AnswerCase { "Enormous",            answerOfSize (16 * 1024 * 1024),                        200, AnswerCase::none },
    AnswerCase { "NestedToTheBound",    answerNested (BoundedJsonAnswer::maxNesting),           200, AnswerCase::object },
    AnswerCase { "NestedBeyondTheBound", answerNested (BoundedJsonAnswer::maxNesting + 1),      200, AnswerCase::none },
    AnswerCase { "DeeplyNested",        answerNested (400000),                                  200, AnswerCase::none },
    AnswerCase { "BracketsInsideText",  "{\"res\":\"" + juce::String::repeatedString ("[{", 100) + "\\\"\",\"bundlecount\":2}", 200, AnswerCase::object }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (BundleInfoRequest, MissingCountsReadAsZeroAndOtherMembersAreIgnored)
{
    // getProperty's default stands in for the absent bundlecount, and the extra "motd" member
    // stays in the object without affecting the counts.
    TestContentServer server ({}, config (R"({ "bundleinfo": { "res": 1, "filecount": 7, "motd": "hello" } })"));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (0, (int) answer.getProperty ("bundlecount", 0));
    EXPECT_EQ (7, (int) answer.getProperty ("filecount", 0));
}

TEST (BundleInfoRequest, Utf16BodyWithByteOrderMarkIsReadAsUtf16)
{
    const auto text = juce::String (R"({"res":1,"bundlecount":4})");
    juce::MemoryOutputStream utf16;
    // MemoryOutputStream writes shorts little-endian, so the order mark goes out as FF FE and each
    // ASCII character as one 16-bit unit.
    utf16.writeShort ((short) 0xfeff);

    for (auto character : text)
        utf16.writeShort ((short) character);

    auto behaviour = juce::var (new juce::DynamicObject());
    // Sent as base64 so the server emits these exact bytes, zero bytes included, which a JSON
    // string body could not carry.
    behaviour.getDynamicObject()->setProperty ("body_base64", juce::Base64::toBase64 (utf16.getData(), utf16.getDataSize()));
    TestContentServer server ({}, answering (behaviour));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (4, (int) answer.getProperty ("bundlecount", 0));
}

TEST (BundleInfoRequest, ASlowBodyIsReadToItsEnd)
{
    // The 45-byte body goes out in six 8-byte chunks 0.2 s apart, so the read has to wait across
    // pauses instead of stopping at the first partial read.
    TestContentServer server ({}, answering (config (R"({ "body": "{\"res\": 1, \"bundlecount\": 9, \"filecount\": 99}",
                                                          "chunk_size": 8, "chunk_delay": 0.2 })")));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (99, (int) answer.getProperty ("filecount", 0));
}

//==============================================================================
TEST (BundleInfoRequest, FollowsUpToFiveRedirects)
{
    TestContentServer server ({}, config (R"({ "bundleinfo": { "res": 1, "bundlecount": 5 },
                                               "endpoints": { "getbundleinfo": { "redirects": 5 } } })"));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (5, (int) answer.getProperty ("bundlecount", 0));
    // Five redirects plus the final request make six requests in all, and the last one is the path
    // the answer comes from.
    EXPECT_EQ (6, server.requests().size());
    EXPECT_EQ (juce::String ("/hop/0/api1709/getbundleinfo"), server.requests().getLast().path);
}

TEST (BundleInfoRequest, ASixthRedirectGivesNoAnswerEvenWhenItsBodyWouldBeOne)
{
    TestContentServer server ({}, config (R"({ "endpoints": { "getbundleinfo": { "redirects": 6, "redirect_body": "{\"res\": 1}" } } })"));

    EXPECT_TRUE (fetchBundleInfo().isVoid());
    // The sixth answer is itself a redirect, which is not followed, and its body is not taken as
    // the answer either.
    EXPECT_EQ (6, server.requests().size());
}

class BundleInfoRedirects : public ::testing::TestWithParam<RedirectCase> {};

TEST_P (BundleInfoRedirects, AreFollowedOnlyToHttpsAndAtMostFive)
{
    const auto& redirect = GetParam();
    auto served = answering (redirect.behaviour());
    served.getDynamicObject()->setProperty ("bundleinfo", config (R"({ "res": 1, "bundlecount": 7 })"));
    TestContentServer server ({}, served);
    // A plain-HTTP server with the same config on plainHttpPort catches any redirect to http that
    // is wrongly followed.
    TestContentServer plain (TestContentServer::PlainHttp (plainHttpPort), {}, served);

    const auto answer = fetchBundleInfo();

    if (redirect.followed)
    {
        ASSERT_TRUE (answer.isObject());
        EXPECT_EQ (7, (int) answer.getProperty ("bundlecount", 0));
        EXPECT_EQ (juce::String ("GET /hop/0/api1709/getbundleinfo HTTP/1.1"), server.requests().getLast().line);
    }
    else
    {
        EXPECT_TRUE (answer.isVoid()) << juce::JSON::toString (answer, true);
    }

    EXPECT_EQ (redirect.httpsRequests, server.requests().size()) << server.debugLog();
    // The check holds both ways: a refused certificate must appear as a refused connection, and no
    // other case may leave one.
    EXPECT_EQ (redirect.refusedCertificate, ! server.refusedConnections (redirect.refusedCertificate ? 10000 : 0).isEmpty());
    EXPECT_TRUE (plain.requests().isEmpty()) << plain.debugLog();
}

INSTANTIATE_TEST_SUITE_P (Locations, BundleInfoRedirects, ::testing::ValuesIn (redirectCases()), redirectCaseName);

//==============================================================================
TEST (BundleInfoRequest, UnreachableServerGivesNoAnswer)
{
    // No server is started, so the connection fails and the fetch gives void.
    EXPECT_TRUE (fetchBundleInfo().isVoid());
}

class BundleInfoCertificates : public ::testing::TestWithParam<TestContentServer::Certificate> {};

TEST_P (BundleInfoCertificates, ThatAreNotValidForTheHostAreRefused)
{
    TestContentServer server ({}, {}, GetParam());

    EXPECT_TRUE (fetchBundleInfo().isVoid());
    // The certificate is refused during the handshake, so no HTTP request is recorded, only one
    // refused connection.
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_EQ (1, server.refusedConnections().size()) << server.debugLog();
}

INSTANTIATE_TEST_SUITE_P (Refused, BundleInfoCertificates, ::testing::Values (
    TestContentServer::Certificate::untrusted,
    TestContentServer::Certificate::expired,
    TestContentServer::Certificate::otherHost),
    [] (const auto& testInfo) { return TestContentServer::certificateName (testInfo.param).toStdString(); });

TEST (BundleInfoRequest, AServerThatNeverAnswersGivesNoAnswerAfterTheConnectionTimeOut)
{
    TestContentServer server ({}, answering (config (R"({ "hang": "after_request" })")));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (fetchBundleInfo().isVoid());
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    // The bounds show the client gives up after a connection timeout, neither at once nor after
    // waiting without limit.
    EXPECT_GE (elapsedMs, 9000.0);
    EXPECT_LT (elapsedMs, 30000.0);
}

TEST (BundleInfoRequest, AnAnswerShortOfItsAnnouncedLengthGivesNoAnswer)
{
    // The object itself arrived whole, but curl reports the early end as a transfer error, and the
    // framework's stream then gives nothing to parse.
    TestContentServer server ({}, answering (config (R"({ "body": "{\"res\": 1, \"bundlecount\": 2}", "content_length": 4096 })")));

    // The announced 4096 bytes are far more than the body sends, so the transfer ends early.
    EXPECT_TRUE (fetchBundleInfo().isVoid());
}

TEST (BundleInfoRequest, AnAnswerWithoutLengthIsReadUntilTheConnectionCloses)
{
    // With no Content-Length header the body can end only when the server closes the connection.
    TestContentServer server ({}, answering (config (R"({ "body": "{\"res\": 1, \"bundlecount\": 2}", "content_length": false })")));

    const auto answer = fetchBundleInfo();

    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (2, (int) answer.getProperty ("bundlecount", 0));
}

TEST (BundleInfoRequest, AnAnswerWithoutLengthWhoseConnectionBreaksOffGivesNoAnswer)
{
    // Without a TLS close_notify curl cannot tell the end of the body from a failure, and reports
    // an error: the framework's stream then gives nothing, even though the object arrived whole.
    TestContentServer server ({}, answering (config (R"({ "body": "{\"res\": 1, \"bundlecount\": 2}", "content_length": false,
                                                          "truncate_after": 1000 })")));

    EXPECT_TRUE (fetchBundleInfo().isVoid());
}
