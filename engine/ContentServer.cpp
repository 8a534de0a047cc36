/*
 * Builds the content server's request URLs: one base of https, the host from ContentServerAddress,
 * the fixed port and the API prefix, then each request's path.
 */
#include "ContentServer.h"

#include "ContentServerAddress.h"

namespace ContentServer
{
    namespace
    {
        juce::String apiBase()
        {
            return "https://" + juce::String (ContentServerAddress::host) + ":" + juce::String (port) + "/api1709/";
        }
    }

    juce::String bundleInfoUrl()
    {
        return apiBase() + "getbundleinfo";
    }

    juce::String bundleUrl (const juce::String& libraryPrefix, int bundle)
    {
        return apiBase() + "getzip?fpath=/" + libraryPrefix + juce::String (bundle) + ".zip";
    }
}
