#include "DownloadThread.h"

#include "BoundedJsonAnswer.h"

namespace
{
    constexpr int bundleInfoConnectionTimeoutMs = 10000;
    constexpr int maxRedirects = 5;
}

juce::var DownloadThread::getJSONURL (juce::String url)
{
    const juce::URL address (url);
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (bundleInfoConnectionTimeoutMs)
                             .withNumRedirectsToFollow (maxRedirects);

    const auto stream = address.createInputStream (options);

    if (stream == nullptr)
        return {};

    // The status code is not looked at: an error page is parsed like any other body.
    return BoundedJsonAnswer::read (*stream);
}
