#pragma once

#include <juce_core/juce_core.h>

/** Where a redirect leads: its Location value taken as a URI reference against the URL that
    answered it, resolved by libcurl's URL parser (the library that carries the requests).
*/
namespace RedirectLocation
{
    /** The absolute URL text that location refers to from requestUrl (itself absolute), without
        any fragment and with its dot segments removed, or an empty string when the library cannot
        make a URL of it (a scheme it does not know, or a malformed URL). The query is kept as
        the server wrote it.
    */
    juce::String resolve (const juce::String& requestUrl, const juce::String& location);

    /** True when url's scheme is https, in any case. */
    bool isHttps (const juce::String& url);
}
