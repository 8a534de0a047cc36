#include "RedirectLocation.h"

#include <curl/curl.h>

#include <memory>

namespace RedirectLocation
{
    namespace
    {
        using UrlHandle = std::unique_ptr<CURLU, decltype (&curl_url_cleanup)>;

        juce::String withoutFragment (const juce::String& reference)
        {
            return reference.upToFirstOccurrenceOf ("#", false, false);
        }
    }

    juce::String resolve (const juce::String& requestUrl, const juce::String& location)
    {
        // A fragment never goes on the wire, and a reference left empty without it names the
        // request's own resource: the library would take it as an empty relative path instead,
        // and drop the last segment and the query.
        const auto reference = withoutFragment (location);

        if (reference.isEmpty())
            return withoutFragment (requestUrl);

        UrlHandle url (curl_url(), &curl_url_cleanup);

        if (url == nullptr
            || curl_url_set (url.get(), CURLUPART_URL, requestUrl.toRawUTF8(), 0) != CURLUE_OK
            || curl_url_set (url.get(), CURLUPART_URL, reference.toRawUTF8(), 0) != CURLUE_OK)
            return {};

        char* resolved = nullptr;

        if (curl_url_get (url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK)
            return {};

        const auto result = juce::String::fromUTF8 (resolved);
        curl_free (resolved);
        return result;
    }

    bool isHttps (const juce::String& url)
    {
        const auto colon = url.indexOfChar (':');
        return colon > 0 && url.substring (0, colon).equalsIgnoreCase ("https");
    }
}
