#include "HttpsRequest.h"

#include "RedirectLocation.h"

namespace HttpsRequest
{
    namespace
    {
        std::unique_ptr<juce::WebInputStream> requestOnce (const juce::URL& url, int connectionTimeoutMs)
        {
            auto response = std::make_unique<juce::WebInputStream> (url, false);
            response->withConnectionTimeout (connectionTimeoutMs);
            response->withNumRedirectsToFollow (0);

            // A status line is what counts as a response: the framework waits for the first body bytes
            // or the end of the transfer, and a body that broke off by then is still an answer.
            const auto connected = response->connect (nullptr);

            if (! connected || response->getStatusCode() <= 0)
                return nullptr;

            return response;
        }

        bool isRedirect (juce::WebInputStream& response)
        {
            const auto status = response.getStatusCode();
            return status >= 300 && status <= 399;
        }

        /** The Location of a redirect; empty when the response has none that can be seen: the
            framework's header reading drops the first line after the status line, so a Location
            sent first is lost.
        */
        juce::String redirectLocation (juce::WebInputStream& response)
        {
            return response.getResponseHeaders()["Location"].trim();
        }
    }

    std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, int connectionTimeoutMs)
    {
        auto target = url;

        for (int redirects = 0;; ++redirects)
        {
            if (! RedirectLocation::isHttps (target.toString (false)))
                return nullptr;

            auto response = requestOnce (target, connectionTimeoutMs);

            if (response == nullptr)
                return nullptr;

            if (! isRedirect (*response))
                return response;

            // A redirect's body is not the answer, and one whose Location cannot be seen leads nowhere.
            const auto location = redirectLocation (*response);

            if (location.isEmpty() || redirects == maxRedirects)
                return nullptr;

            // Not parsed into parameters, so that the query goes out exactly as the server wrote it.
            target = juce::URL::createWithoutParsing (RedirectLocation::resolve (target.toString (true), location));
        }
    }
}
