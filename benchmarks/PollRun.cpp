/*
 * Runs ConversionRun::convertAll on a separate thread while the message thread ticks a freshly
 * built MainComponent in a loop, timing each tick; after the thread ends the times are sorted and
 * summarised as count, longest, median and 99th percentile.
 */
#include "PollRun.h"

#include "ConversionRun.h"
#include "MainComponentTestAccess.h"

#include <juce_events/juce_events.h>

namespace
{
    class ConversionThread final : public juce::Thread
    {
    public:
        explicit ConversionThread (juce::File folder)
            : juce::Thread ("Benchmark conversion"), installationFolder (std::move (folder)) {}

        // Atomic: written by the conversion thread, read here only after it has stopped.
        void run() override { succeeded = ConversionRun::convertAll (installationFolder); }

        std::atomic<bool> succeeded { false };

    private:
        const juce::File installationFolder;
    };

    double millisecondsSince (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
    }

    double percentile (std::vector<double> sorted, double fraction)
    {
        if (sorted.empty())
            return 0.0;

        // Nearest rank by truncation: with 1000 ticks, 0.5 picks index 499 and 0.99 picks index
        // 989.
        return sorted[(size_t) ((double) (sorted.size() - 1) * fraction)];
    }
}

PollRun::Result PollRun::whileConverting (const juce::File& installationFolder)
{
    MainComponent window;
    ConversionThread conversion (installationFolder);
    std::vector<double> tickMs;

    conversion.startThread();

    while (conversion.isThreadRunning())
    {
        const auto start = juce::Time::getHighResolutionTicks();
        MainComponentTestAccess::tick (window);
        tickMs.push_back (millisecondsSince (start));

        // Gives the window's own timer and other messages up to a millisecond between timed ticks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::sort (tickMs.begin(), tickMs.end());

    Result result;
    result.conversionSucceeded = conversion.succeeded;
    result.ticks = (int) tickMs.size();
    result.longestMs = tickMs.empty() ? 0.0 : tickMs.back();
    result.medianMs = percentile (tickMs, 0.5);
    result.percentile99Ms = percentile (tickMs, 0.99);
    return result;
}
