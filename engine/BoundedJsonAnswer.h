#pragma once

#include <juce_core/juce_core.h>

/** Reads a server's JSON answer within bounds that no real answer comes near.

    The framework reads a body of any size into memory, and its JSON parser descends once per
    nested array or object on the calling thread's stack, so a huge or deeply nested answer
    would exhaust memory or overflow the stack. Such an answer is treated as no answer.
*/
namespace BoundedJsonAnswer
{
    /** Larger bodies are not read further. */
    constexpr juce::int64 maxBytes = 1024 * 1024;

    /** Deeper nesting of arrays and objects is not parsed. */
    constexpr int maxNesting = 64;

    /** The parsed answer, or a void var when it is not JSON or lies beyond a bound. */
    juce::var read (juce::InputStream& body);

    /** How deeply arrays and objects nest in a JSON text, brackets inside strings not counted. */
    int nestingDepth (const juce::String& json);
}
