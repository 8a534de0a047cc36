#pragma once

#include "TestContentServer.h"
#include "ContentServer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

/* Where the test content server's redirects lead, shared by the tests of both requests and of the
   job. A plain-HTTP server (TestContentServer::PlainHttp on plainHttpPort, with the same answers)
   stands ready for the redirects that leave https: the client must never reach it. */

inline constexpr int plainHttpPort = 9001;

struct RedirectCase
{
    const char* name;
    juce::String locationPrefix; // what stands before "hop/<left>/<original path>" in each Location
    int redirects;
    bool followed;
    int httpsRequests;           // requests that reach the HTTPS server, the original one included
    bool refusedCertificate;     // a connection ends at the certificate check, without a request
    bool locationFirst = false;  // the Location comes right after the status line, where the client cannot see it

    /** The server behaviour for the redirected request. */
    juce::var behaviour() const
    {
        auto behaviour = juce::var (new juce::DynamicObject());
        behaviour.getDynamicObject()->setProperty ("redirects", redirects);
        behaviour.getDynamicObject()->setProperty ("redirect_prefix", locationPrefix);

        if (locationFirst)
        {
            behaviour.getDynamicObject()->setProperty ("location_first", true);

            // An answer in its own right: taking the redirect's body for the answer would show.
            behaviour.getDynamicObject()->setProperty ("redirect_body", R"({ "res": 1, "bundlecount": 7 })");
        }

        return behaviour;
    }
};

inline void PrintTo (const RedirectCase& redirectCase, std::ostream* out)
{
    *out << redirectCase.name;
}

inline std::vector<RedirectCase> redirectCases()
{
    const auto sameServer = TestContentServer::baseUrl() + "/";
    const auto uncoveredHost = "https://other." + TestContentServer::host() + ".invalid:" + juce::String (ContentServer::port) + "/";
    const auto plainHttp = TestContentServer::plainBaseUrl (TestContentServer::PlainHttp (plainHttpPort)) + "/";

    return {
        { "ToPlainHttp",                       plainHttp,     1, false, 1, false },
        { "ToAHostTheCertificateDoesNotCover", uncoveredHost, 1, false, 1, true },
        { "RelativeWithDotSegments",           "../",         1, true,  2, false },
        { "FiveToHttps",                       sameServer,    5, true,  6, false },
        { "SixToHttps",                        sameServer,    6, false, 6, false },
        { "WithTheLocationFirst",              sameServer,    1, false, 1, false, true },
    };
}

inline std::string redirectCaseName (const ::testing::TestParamInfo<RedirectCase>& info)
{
    return info.param.name;
}
