#pragma once

#include <juce_core/juce_core.h>

/** The content server's request URLs, as the texts handed to juce::URL.

    https, the deployment's host, port 9000 and the "/api1709/" prefix; queries are written plain
    and escaped by juce::URL when the request is sent.
*/
namespace ContentServer
{
    /** The server's port, fixed for every deployment. */
    inline constexpr int port = 9000;

    /** The bundle-information request: no query. */
    juce::String bundleInfoUrl();

    /** The request for bundle n: "getzip?fpath=/" + prefix + n + ".zip". */
    juce::String bundleUrl (const juce::String& libraryPrefix, int bundle);
}
