#include "RedirectLocation.h"

namespace RedirectLocation
{
    namespace
    {
        /** A URI reference split into the parts that resolution works on; the fragment is dropped. */
        struct Reference
        {
            juce::String scheme, authority, path, query;
            bool hasScheme = false, hasAuthority = false, hasQuery = false;
        };

        bool isSchemeName (const juce::String& text)
        {
            return text.isNotEmpty() && juce::CharacterFunctions::isLetter (text[0])
                   && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
        }

        Reference split (const juce::String& text)
        {
            Reference reference;
            auto rest = text.upToFirstOccurrenceOf ("#", false, false);

            // A colon after a slash or question mark is part of the path or query, not a scheme's end:
            // neither character can occur in a scheme name.
            const auto colon = rest.indexOfChar (':');

            if (colon > 0 && isSchemeName (rest.substring (0, colon)))
            {
                reference.scheme = rest.substring (0, colon);
                reference.hasScheme = true;
                rest = rest.substring (colon + 1);
            }

            if (rest.startsWith ("//"))
            {
                const auto end = rest.indexOfAnyOf ("/?", 2);
                reference.authority = end < 0 ? rest.substring (2) : rest.substring (2, end);
                reference.hasAuthority = true;
                rest = end < 0 ? juce::String() : rest.substring (end);
            }

            const auto question = rest.indexOfChar ('?');

            if (question >= 0)
            {
                reference.query = rest.substring (question + 1);
                reference.hasQuery = true;
                rest = rest.substring (0, question);
            }

            reference.path = rest;
            return reference;
        }

        juce::String withoutLastSegment (const juce::String& path)
        {
            const auto slash = path.lastIndexOfChar ('/');
            return slash < 0 ? juce::String() : path.substring (0, slash);
        }

        juce::String removeDotSegments (juce::String input)
        {
            juce::String output;

            while (input.isNotEmpty())
            {
                if (input.startsWith ("../"))
                {
                    input = input.substring (3);
                }
                else if (input.startsWith ("./") || input.startsWith ("/./"))
                {
                    input = input.substring (2); // "/./x" becomes "/x"
                }
                else if (input == "/.")
                {
                    input = "/";
                }
                else if (input.startsWith ("/../") || input == "/..")
                {
                    input = "/" + input.substring (4);
                    output = withoutLastSegment (output);
                }
                else if (input == "." || input == "..")
                {
                    input = {};
                }
                else
                {
                    // The first segment, with its leading slash if it has one, up to the next slash.
                    const auto next = input.indexOfChar (1, '/');
                    const auto segmentEnd = next < 0 ? input.length() : next;
                    output += input.substring (0, segmentEnd);
                    input = input.substring (segmentEnd);
                }
            }

            return output;
        }

        juce::String merge (const Reference& base, const juce::String& relativePath)
        {
            if (base.hasAuthority && base.path.isEmpty())
                return "/" + relativePath;

            const auto slash = base.path.lastIndexOfChar ('/');
            return base.path.substring (0, slash + 1) + relativePath;
        }

        juce::String compose (const Reference& reference)
        {
            auto text = reference.scheme + ":";

            if (reference.hasAuthority)
                text << "//" << reference.authority;

            text << reference.path;

            if (reference.hasQuery)
                text << "?" << reference.query;

            return text;
        }
    }

    juce::String resolve (const juce::String& requestUrl, const juce::String& location)
    {
        const auto base = split (requestUrl);
        auto target = split (location);

        if (target.hasScheme)
        {
            target.path = removeDotSegments (target.path);
            return compose (target);
        }

        target.scheme = base.scheme;

        if (target.hasAuthority)
        {
            target.path = removeDotSegments (target.path);
            return compose (target);
        }

        target.authority = base.authority;
        target.hasAuthority = base.hasAuthority;

        if (target.path.isEmpty())
        {
            target.path = base.path;

            if (! target.hasQuery)
            {
                target.query = base.query;
                target.hasQuery = base.hasQuery;
            }
        }
        else
        {
            target.path = removeDotSegments (target.path.startsWithChar ('/') ? target.path
                                                                                : merge (base, target.path));
        }

        return compose (target);
    }

    bool isHttps (const juce::String& url)
    {
        const auto colon = url.indexOfChar (':');
        return colon > 0 && url.substring (0, colon).equalsIgnoreCase ("https");
    }
}
