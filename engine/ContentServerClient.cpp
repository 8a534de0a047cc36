#include "DownloadThread.h"

#include "BoundedJsonAnswer.h"
#include "HttpsRequest.h"

namespace
{
    constexpr int bundleInfoConnectionTimeoutMs = 10000;
}

juce::var DownloadThread::getJSONURL (juce::String url)
{
    const auto stream = HttpsRequest::open (juce::URL (url), bundleInfoConnectionTimeoutMs);

    // A transfer that failed after its status line (cut off short of its length) is no answer.
    if (stream == nullptr || stream->isError())
        return {};

    // The status code is not looked at: an error page is parsed like any other body.
    return BoundedJsonAnswer::read (*stream);
}
