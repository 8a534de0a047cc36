#pragma once

#include <juce_core/juce_core.h>

/** Times the window's status poll while the engine converts a list of files on another thread.

    The window's content is built as the application builds it (it loads the settings into the
    download state and starts its own 500 ms timer); the benchmark then calls the same tick about
    every millisecond besides, between turns of the message loop, so that thousands of ticks meet
    the conversion at every stage of its status updates.
*/
class PollRun final
{
public:
    struct Result
    {
        bool conversionSucceeded = false;
        int ticks = 0;
        double longestMs = 0.0;
        double medianMs = 0.0;
        double percentile99Ms = 0.0;
    };

    static Result whileConverting (const juce::File& installationFolder);
};
