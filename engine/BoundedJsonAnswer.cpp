#include "BoundedJsonAnswer.h"

namespace BoundedJsonAnswer
{
    juce::var read (juce::InputStream& body)
    {
        juce::MemoryOutputStream copy;

        // One byte past the bound tells a body that is too large from one that just fits.
        if (copy.writeFromInputStream (body, maxBytes + 1) > maxBytes)
            return {};

        // toString drops a UTF-8 byte order mark and reads UTF-16 with either mark.
        const auto text = copy.toString();

        if (nestingDepth (text) > maxNesting)
            return {};

        return juce::JSON::parse (text);
    }

    int nestingDepth (const juce::String& json)
    {
        int depth = 0, deepest = 0;
        bool inString = false, escaped = false;

        for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '[' || c == '{')
            {
                deepest = juce::jmax (deepest, ++depth);
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
        }

        return deepest;
    }
}
