#pragma once

#include <juce_core/juce_core.h>

/** Where a redirect leads: its Location value taken as a URI reference against the URL that
    answered it (RFC 3986, section 5.2).
*/
namespace RedirectLocation
{
    /** The absolute URL text that location refers to from requestUrl (itself absolute), without
        any fragment. An absolute location comes back as it stands, less its fragment and with
        its dot segments removed; nothing is escaped or unescaped.
    */
    juce::String resolve (const juce::String& requestUrl, const juce::String& location);

    /** True when url's scheme is https, in any case. */
    bool isHttps (const juce::String& url);
}
