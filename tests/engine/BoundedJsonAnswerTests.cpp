#include "BoundedJsonAnswer.h"

#include <gtest/gtest.h>

namespace
{
    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }
}

// Why the bound exists: the framework's parser descends once per level on the caller's stack.
TEST (BoundedJsonAnswer, TheFrameworkAloneOverflowsItsStackOnADeeplyNestedText)
{
   #if defined (__SANITIZE_THREAD__)
    // Seen here: the runtime's handler of the overflow spun for half an hour, growing to 10 GB.
    GTEST_SKIP() << "ThreadSanitizer's runtime does not reliably end a process whose stack overflowed";
   #endif

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto deep = nested (400000);

    EXPECT_DEATH (juce::JSON::parse (deep), "");
}

TEST (BoundedJsonAnswer, NestingIsCountedOutsideStringsOnly)
{
    struct Case { juce::String json; int depth; };

    for (const auto& c : { Case { "", 0 },
                           Case { R"({"res":1})", 1 },
                           Case { R"({"a":[1,{"b":[]}],"c":{}})", 4 },
                           Case { R"({"a":"[[[{{{"})", 1 },
                           Case { R"({"a":"\"[[[","b":[]})", 2 },
                           Case { R"({"a":"\\","b":[[]]})", 3 },
                           Case { nested (400000), 400000 } })
    {
        EXPECT_EQ (BoundedJsonAnswer::nestingDepth (c.json), c.depth) << c.json.substring (0, 40);
    }
}
