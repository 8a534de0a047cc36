// The benchmark program: each subcommand runs one of the engine's heavy paths once, through the
// same functions the application calls, so that benchmarks/run can time it against a reference
// tool from outside. Exit status 0 means the path did its work.

#include "ConversionRun.h"
#include "DownloadRun.h"
#include "DownloadThread.h"
#include "ExtractionRun.h"
#include "MaterialWriter.h"
#include "PeakMemory.h"
#include "PollRun.h"
#include "WavComparison.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <map>

namespace
{
    using Arguments = juce::StringArray;

    struct Command
    {
        int numArguments;
        const char* usage;
        std::function<int (const Arguments&)> run;
    };

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    int makeWavs (const Arguments& args)
    {
        const auto folder = fileArgument (args[0]);
        MaterialRecipe recipe;
        recipe.seconds = args[3].getDoubleValue();
        recipe.sampleRate = args[4].getDoubleValue();
        recipe.bitsPerSample = args[5].getIntValue();

        for (int i = 1; i <= args[2].getIntValue(); ++i)
        {
            recipe.seed = args[6].getIntValue() + i;
            const auto name = args[1] + juce::String (i).paddedLeft ('0', 4) + ".wav";

            if (! MaterialWriter::writeWav (folder.getChildFile (name), recipe))
                return 1;
        }

        return 0;
    }

    int convert (const Arguments& args)
    {
        const auto ok = ConversionRun::convertAll (fileArgument (args[0]));

        if (! ok)
            std::cerr << "conversion failed: " << downloadThread.statusText << std::endl;

        return ok ? 0 : 1;
    }

    int convertMeasuringMemory (const Arguments& args)
    {
        const auto status = convert (args);
        std::cout << "peak_rss_bytes " << peakResidentBytes() << std::endl;
        return status;
    }

    int compareWav (const Arguments& args)
    {
        const auto compared = WavComparison::compareFolders (fileArgument (args[0]), fileArgument (args[1]));

        if (compared <= 0)
            return 1;

        std::cout << compared << " files identical sample for sample" << std::endl;
        return 0;
    }

    int bundleUrl (const Arguments& args)
    {
        std::cout << DownloadRun::bundleUrl (args[0].getIntValue()).toString (true) << std::endl;
        return 0;
    }

    int download (const Arguments& args)
    {
        return DownloadRun::throughEngine (DownloadRun::bundleUrl (args[0].getIntValue()), fileArgument (args[1])) ? 0 : 1;
    }

    int bareDownload (const Arguments& args)
    {
        return DownloadRun::throughFramework (DownloadRun::bundleUrl (args[0].getIntValue()), fileArgument (args[1])) ? 0 : 1;
    }

    int startUp (const Arguments&)
    {
        return 0;
    }

    int extract (const Arguments& args)
    {
        const auto result = ExtractionRun::extract (fileArgument (args[0]), fileArgument (args[1]));

        if (result.failed())
            std::cerr << "extraction failed: " << result.getErrorMessage() << std::endl;

        return result.wasOk() ? 0 : 1;
    }

    int poll (const Arguments& args)
    {
        const auto result = PollRun::whileConverting (fileArgument (args[0]));

        std::cout << "ticks " << result.ticks
                  << " longest_ms " << result.longestMs
                  << " median_ms " << result.medianMs
                  << " p99_ms " << result.percentile99Ms << std::endl;

        if (! result.conversionSucceeded)
            std::cerr << "conversion failed: " << downloadThread.statusText << std::endl;

        return result.conversionSucceeded ? 0 : 1;
    }

    const std::map<juce::String, Command>& commands()
    {
        static const std::map<juce::String, Command> table {
            { "start-up",    { 0, "  (brings the framework up and exits: the fixed cost in every timed run)", startUp } },
            { "make-wavs",   { 7, "<folder> <name-prefix> <count> <seconds> <sample-rate> <bits> <first-seed>", makeWavs } },
            { "convert",     { 1, "<installation-folder>", convert } },
            { "convert-mem", { 1, "<installation-folder>   (prints the peak resident memory)", convertMeasuringMemory } },
            { "bundle-url",  { 1, "<bundle-number>   (prints the request URL, escaped as sent)", bundleUrl } },
            { "download",    { 2, "<bundle-number> <target-file>   (the engine's bundle download task)", download } },
            { "bare-download", { 2, "<bundle-number> <target-file>   (juce::URL::downloadToFile)", bareDownload } },
            { "extract",     { 2, "<archive.zip> <folder>   (the engine's bundle extractor)", extract } },
            { "poll",        { 1, "<installation-folder>   (times the window's status poll during a conversion)", poll } },
            { "compare-wav", { 2, "<our-folder> <reference-folder>", compareWav } },
        };
        return table;
    }

    int printUsage()
    {
        std::cerr << "usage:" << std::endl;

        for (const auto& [name, command] : commands())
            std::cerr << "  quenvale_bench " << name << " " << command.usage << std::endl;

        return 2;
    }
}

int main (int argc, char** argv)
{
    Arguments args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto found = commands().find (args[0]);

    if (found == commands().end() || args.size() - 1 != found->second.numArguments)
        return printUsage();

    const juce::ScopedJuceInitialiser_GUI framework;
    args.remove (0);
    return found->second.run (args);
}
