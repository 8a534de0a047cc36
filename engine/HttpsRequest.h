#pragma once

#include <juce_core/juce_core.h>

/** A GET request whose redirects are followed only to https URLs: the content server's two
    requests both go through here.

    The framework's stream would let its platform client follow a redirect to any scheme that
    client knows, plain http among them, and offers no way to restrict that. So the stream is asked
    to follow none: each redirect's Location is resolved against the URL that answered it and
    requested anew, with the same settings, the platform's certificate checks applying to every hop.
    No request headers are added; a hop's URL goes out as the Location wrote it.
*/
namespace HttpsRequest
{
    /** Redirects followed before the answer; one more is a failure. */
    constexpr int maxRedirects = 5;

    /** Sends the request and follows its redirects, blocking until the response headers of the
        answer (the first response that is not a redirect) have arrived.

        Answers that response's stream, its body unread, or nullptr when no response arrives, a
        redirect (a 3xx status) leads to a URL that is not https or has no Location that the
        framework lets through, or a sixth redirect is answered. A response counts once its status
        line is in, even when its body has already broken off.
        connectionTimeoutMs applies to each hop (see juce::WebInputStream::withConnectionTimeout).
    */
    std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, int connectionTimeoutMs);
}
