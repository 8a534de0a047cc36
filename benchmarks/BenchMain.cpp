// The benchmark program: each subcommand runs one of the engine's heavy paths once, through the
// same functions the application calls, so that benchmarks/run can time it against a reference
// tool from outside. Exit status 0 means the path did its work.

#include "BundleDownloadTask.h"
#include "BundleExtractor.h"
#include "ContentServer.h"
#include "ConversionRun.h"
#include "DownloadThread.h"
#include "MaterialWriter.h"
#include "PollRun.h"
#include "WavComparison.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <map>
#include <sys/resource.h>

namespace
{
    using Arguments = juce::StringArray;

    // One subcommand: the number of arguments after its name, the usage text printed for it, and
    // the function that receives those arguments with the name removed.
    struct Command
    {
        int numArguments;
        const char* usage;
        std::function<int (const Arguments&)> run;
    };

    juce::File fileArgument (const juce::String& path)
    {
        // Relative paths resolve against the working directory, and absolute ones are kept as
        // given.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** The process's peak resident set so far, in bytes, as the kernel counts it. */
    long long peakResidentBytes()
    {
        rusage usage {};
        // ru_maxrss is a high-water mark, so this includes the framework's own start-up.
        getrusage (RUSAGE_SELF, &usage);
        return (long long) usage.ru_maxrss * 1024; // Linux reports kilobytes
    }

    /** The request URL of bundle n, as the job builds it. */
    juce::URL bundleRequestUrl (const juce::String& bundleNumber)
    {
        // The number text goes through getIntValue, so text that is not a number asks for bundle
        // 0.
        return juce::URL (ContentServer::bundleUrl (downloadThread.libraryPrefix, bundleNumber.getIntValue()));
    }

    /** Waits for a download to end and answers true when it finished without an error. Polled
        every millisecond rather than every 500 ms as the job does, so that the time measured is
        the copy's and not the poll's.
    */
    template <typename Task>
    bool finishedWithoutError (Task& task)
    {
        while (! task.isFinished())
            juce::Thread::sleep (1);

        return ! task.hadError();
    }

    int makeWavs (const Arguments& args)
    {
        const auto folder = fileArgument (args[0]);
        MaterialRecipe recipe;
        // Arguments follow the make-wavs usage: folder, name prefix, count, seconds, sample rate,
        // bits, first seed.
        recipe.seconds = args[3].getDoubleValue();
        recipe.sampleRate = args[4].getDoubleValue();
        recipe.bitsPerSample = args[5].getIntValue();

        // Files are numbered from 1 and padded to four digits. The prefix "t" with a count of 3
        // writes t0001.wav to t0003.wav with seeds first-seed + 1 to + 3. A count of 0 or less
        // writes nothing and answers 0.
        for (int i = 1; i <= args[2].getIntValue(); ++i)
        {
            recipe.seed = args[6].getIntValue() + i;
            const auto name = args[1] + juce::String (i).paddedLeft ('0', 4) + ".wav";

            // Stops at the first file that cannot be written, leaving the earlier ones in place.
            if (! MaterialWriter::writeWav (folder.getChildFile (name), recipe))
                return 1;
        }

        return 0;
    }

    int convert (const Arguments& args)
    {
        const auto ok = ConversionRun::convertAll (fileArgument (args[0]));

        // On failure the job's own status text is printed as the reason.
        if (! ok)
            std::cerr << "conversion failed: " << downloadThread.statusText << std::endl;

        return ok ? 0 : 1;
    }

    int convertMeasuringMemory (const Arguments& args)
    {
        const auto status = convert (args);
        // Printed after the conversion, so the peak covers it; it is printed on failure too.
        std::cout << "peak_rss_bytes " << peakResidentBytes() << std::endl;
        return status;
    }

    int compareWav (const Arguments& args)
    {
        const auto compared = WavComparison::compareFolders (fileArgument (args[0]), fileArgument (args[1]));

        // An answer of zero or less fails, so an empty comparison does not pass.
        if (compared <= 0)
            return 1;

        std::cout << compared << " files identical sample for sample" << std::endl;
        return 0;
    }

    int bundleUrl (const Arguments& args)
    {
        std::cout << bundleRequestUrl (args[0]).toString (true) << std::endl;
        return 0;
    }

    int download (const Arguments& args)
    {
        const auto task = BundleDownloadTask::start (bundleRequestUrl (args[0]), fileArgument (args[1]));
        return task != nullptr && finishedWithoutError (*task) ? 0 : 1;
    }

    int bareDownload (const Arguments& args)
    {
        // The same URL through the framework's plain download with default options, as a baseline
        // for the engine's task.
        const auto task = bundleRequestUrl (args[0]).downloadToFile (fileArgument (args[1]), juce::URL::DownloadTaskOptions());
        return task != nullptr && finishedWithoutError (*task) ? 0 : 1;
    }

    int startUp (const Arguments&)
    {
        // Does nothing, so its time is the cost of the framework initialiser in main.
        return 0;
    }

    /** As the download job extracts: the archive must have entries, then the extractor unpacks it. */
    juce::Result extractBundle (const juce::File& archive, const juce::File& folder)
    {
        BundleExtractor extractor (archive);

        // An archive without entries fails here, before extractTo runs.
        if (! extractor.hasEntries())
            return juce::Result::fail ("no entries in " + archive.getFullPathName());

        return extractor.extractTo (folder);
    }

    int extract (const Arguments& args)
    {
        const auto result = extractBundle (fileArgument (args[0]), fileArgument (args[1]));

        if (result.failed())
            std::cerr << "extraction failed: " << result.getErrorMessage() << std::endl;

        return result.wasOk() ? 0 : 1;
    }

    int poll (const Arguments& args)
    {
        const auto result = PollRun::whileConverting (fileArgument (args[0]));

        // Printed whether or not the conversion succeeded, on one line of name and value pairs.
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

        // Status 2 sets a usage error apart from 1, which means a path failed.
        return 2;
    }
}

int main (int argc, char** argv)
{
    Arguments args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // An index past the end of a StringArray gives an empty string, which names no command here,
    // so a run without arguments prints the usage.
    const auto found = commands().find (args[0]);

    // The count must match exactly: make-wavs needs 7 arguments after its name, so args.size()
    // must be 8.
    if (found == commands().end() || args.size() - 1 != found->second.numArguments)
        return printUsage();

    // The framework comes up only once the command line is valid, and it stays up for the whole
    // run.
    const juce::ScopedJuceInitialiser_GUI framework;
    // Drops the command name, so each command sees its own arguments from index 0.
    args.remove (0);
    return found->second.run (args);
}
