#include "DownloadThread.h"
#include "ConversionList.h"
#include "ConversionProgress.h"
#include "ListedFilePaths.h"
#include "SampleFileConverter.h"
#include "StatusMessages.h"

namespace
{
    /** What became of one listed line: an empty failure message when it counts as converted,
        and the source to delete before it is counted, if there is one.
    */
    struct ListedLineResult
    {
        juce::String failureMessage;
        juce::File convertedSource;
    };

    juce::String failureMessageFor (const SampleFileConverter::Result& result, const juce::File& source, const juce::File& wavFile)
    {
        using Outcome = SampleFileConverter::Outcome;

        switch (result.outcome)
        {
            case Outcome::unreadable:        return StatusMessages::couldNotRead (source.getFullPathName());
            case Outcome::damaged:           return StatusMessages::couldNotDecode (source.getFullPathName());
            case Outcome::samplesNotCarried: return StatusMessages::samplesNotSupported (source.getFullPathName(),
                                                                                         result.source.bitsPerSample,
                                                                                         result.source.floatingPoint);
            case Outcome::writeFailed:       return StatusMessages::errorWriting (wavFile.getFullPathName());
            case Outcome::converted:         break;
        }

        return {};
    }

    /** Why a line fails before any path is made of it, or nothing when it may be resolved: a
        line too long to be any path fails as a missing file would, shown by its start; one whose
        bytes break the name rule is shown escaped; an empty line names the installation folder
        itself, which is no file to convert.
    */
    juce::String refusalOf (const ConversionList::Line& line, const juce::String& installFolder)
    {
        using Verdict = NameBytes::Verdict;

        if (line.tooLong)
            return StatusMessages::couldNotOpenLongLine (installFolder, line.text);

        switch (line.verdict)
        {
            case Verdict::empty:    return StatusMessages::couldNotOpen (installFolder);
            case Verdict::holdsNul:
            case Verdict::notUtf8:  return StatusMessages::couldNotOpenNotUtf8 (installFolder, line.text);
            case Verdict::valid:    break;
        }

        return {};
    }

    ListedLineResult convertListedLine (SampleFileConverter& converter, const juce::String& installFolder, const juce::String& line)
    {
        const auto source = ListedFilePaths::resolve (installFolder, line);
        const auto couldNotOpen = ListedLineResult { StatusMessages::couldNotOpen (source.getFullPathName()), {} };

        if (! ListedFilePaths::liesInside (source, juce::File (installFolder)))
            return couldNotOpen;

        const auto wavFile = ListedFilePaths::wavFileFor (source);

        // The source goes only after its WAV file is complete, and the count rises after that:
        // a WAV file standing where its source has gone was converted by an earlier run that
        // ended before counting it.
        if (! source.exists())
            return wavFile.existsAsFile() ? ListedLineResult {} : couldNotOpen;

        if (! ListedFilePaths::isRegularFile (source))
            return couldNotOpen;

        // A listed WAV file is already what the conversion makes; converting it onto itself
        // would delete it.
        if (wavFile == source)
            return {};

        const auto result = converter.convert (source, wavFile);

        if (result.outcome != SampleFileConverter::Outcome::converted)
            return { failureMessageFor (result, source, wavFile), {} };

        return { {}, source };
    }
}

bool DownloadThread::flac2Wav()
{
    ConversionList list (juce::File (destFolder + "/flacs.txt"));

    if (! list.openedOk())
    {
        appendStatus (StatusMessages::couldNotOpenList);
        return false;
    }

    SampleFileConverter converter;
    const auto installFolder = juce::File (destFolder).getFullPathName();

    for (int position = 0; list.hasMoreLines(); ++position)
    {
        const auto line = list.readNextLine();

        if (position < convertedCount)
            continue;

        replaceStatus (StatusMessages::conversionProgress (conversionPercentage (position, fileCount)));

        const auto refusal = refusalOf (line, installFolder);
        const auto result = refusal.isNotEmpty() ? ListedLineResult { refusal, {} }
                                                 : convertListedLine (converter, destFolder, line.text);

        if (result.failureMessage.isNotEmpty())
        {
            appendStatus (result.failureMessage);
            return false;
        }

        // Deleted before the count rises: an end in between leaves the complete WAV file without
        // its source, which the next run counts. The other way round, the source would stay
        // beside its WAV file for good, its line already passed.
        if (result.convertedSource != juce::File())
            result.convertedSource.deleteFile();

        {
            // The window may persist the new count at its next tick, so no guard is raised.
            const juce::ScopedLock sl (stateLock);
            ++convertedCount;
        }
    }

    return true;
}
