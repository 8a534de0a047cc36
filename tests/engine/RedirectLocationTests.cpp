/*
 * Tests the two functions of RedirectLocation. resolve turns a redirect's Location value into an
 * absolute URL against the URL that answered, and isHttps tells whether a URL's scheme is https.
 * Each test runs a table of cases through one call. It uses EXPECT_EQ with the input appended, so
 * every failing row is reported by name, not just the first. Where resolve finds nothing to
 * follow, it yields the empty string.
 */
#include "RedirectLocation.h"

#include <gtest/gtest.h>

TEST (RedirectLocation, IsResolvedAgainstTheUrlThatAnswered)
{
    struct Case { const char* location; const char* resolved; };

    // The reference resolution examples of RFC 3986 (section 5.4), less their fragments, which
    // never go on the wire. The library knows no scheme "g" and reads "http:g" as a malformed
    // URL: both resolve to nothing, which no request follows.
    const char* base = "http://a/b/c/d;p?q";

    // Dot segments are removed only from the path. In "g?y/./x" they sit in the query and stay,
    // and climbing above the root, as in "../../../../g", stops at "/". An empty location or a
    // bare fragment gives the base unchanged.
    const Case cases[] {
        { "g:h",            "" },
        { "g",              "http://a/b/c/g" },
        { "./g",            "http://a/b/c/g" },
        { "g/",             "http://a/b/c/g/" },
        { "/g",             "http://a/g" },
        { "//g",            "http://g/" },
        { "?y",             "http://a/b/c/d;p?y" },
        { "g?y",            "http://a/b/c/g?y" },
        { "#s",             "http://a/b/c/d;p?q" },
        { "g#s",            "http://a/b/c/g" },
        { "g?y#s",          "http://a/b/c/g?y" },
        { ";x",             "http://a/b/c/;x" },
        { "g;x",            "http://a/b/c/g;x" },
        { "",               "http://a/b/c/d;p?q" },
        { ".",              "http://a/b/c/" },
        { "./",             "http://a/b/c/" },
        { "..",             "http://a/b/" },
        { "../",            "http://a/b/" },
        { "../g",           "http://a/b/g" },
        { "../..",          "http://a/" },
        { "../../",         "http://a/" },
        { "../../g",        "http://a/g" },
        { "../../../g",     "http://a/g" },
        { "../../../../g",  "http://a/g" },
        { "/./g",           "http://a/g" },
        { "/../g",          "http://a/g" },
        { "g.",             "http://a/b/c/g." },
        { ".g",             "http://a/b/c/.g" },
        { "g..",            "http://a/b/c/g.." },
        { "..g",            "http://a/b/c/..g" },
        { "./../g",         "http://a/b/g" },
        { "./g/.",          "http://a/b/c/g/" },
        { "g/./h",          "http://a/b/c/g/h" },
        { "g/../h",         "http://a/b/c/h" },
        { "g;x=1/./y",      "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y",     "http://a/b/c/y" },
        { "g?y/./x",        "http://a/b/c/g?y/./x" },
        { "g?y/../x",       "http://a/b/c/g?y/../x" },
        { "g#s/./x",        "http://a/b/c/g" },
        { "g#s/../x",       "http://a/b/c/g" },
        { "http:g",         "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RedirectLocation::resolve (base, c.location), juce::String (c.resolved)) << c.location;
}

TEST (RedirectLocation, KeepsTheServersTextAsItStands)
{
    struct Case { const char* location; const char* resolved; };

    const char* base = "https://content.example:9000/api1709/getzip?fpath=%2Fqvl3.zip";

    // The query keeps its escapes, plus signs and raw slashes exactly as sent, with nothing
    // decoded or re-encoded. The scheme is lowercased while the host keeps its case. A
    // network-path location ("//mirror.example/...") takes the base's https. An absolute location
    // replaces the base whole, including a move to plain http on another port.
    const Case cases[] {
        { "/hop/4/api1709/getzip?fpath=%2Fqvl3.zip", "https://content.example:9000/hop/4/api1709/getzip?fpath=%2Fqvl3.zip" },
        { "../hop/0/api1709/getzip?fpath=/qvl3.zip", "https://content.example:9000/hop/0/api1709/getzip?fpath=/qvl3.zip" },
        { "getzip?fpath=a+b%20c&x",                  "https://content.example:9000/api1709/getzip?fpath=a+b%20c&x" },
        { "http://content.example:9001/qvl3.zip",    "http://content.example:9001/qvl3.zip" },
        { "HTTPS://Mirror.example/A/./B/../C?Q=%2F", "https://Mirror.example/A/C?Q=%2F" },
        { "//mirror.example/qvl3.zip",               "https://mirror.example/qvl3.zip" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RedirectLocation::resolve (base, c.location), juce::String (c.resolved)) << c.location;
}

TEST (RedirectLocation, OnlyTheHttpsSchemeInAnyCaseIsHttps)
{
    struct Case { const char* url; bool https; };

    // Only the URL's own leading scheme counts, in any letter case. A scheme with extra letters
    // before or after it, "https" appearing inside a relative URL's query, or an empty string all
    // give false.
    const Case cases[] {
        { "https://content.example:9000/api1709/getbundleinfo", true },
        { "HTTPS://content.example/",                           true },
        { "hTTpS://content.example/",                           true },
        { "http://content.example:9001/",                       false },
        { "ftp://content.example/",                             false },
        { "file:///etc/passwd",                                 false },
        { "httpsx://content.example/",                          false },
        { "xhttps://content.example/",                          false },
        { "/api1709/getzip?u=https://content.example/",         false },
        { "",                                                   false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RedirectLocation::isHttps (c.url), c.https) << c.url;
}
