#pragma once

#include <juce_core/juce_core.h>

/** Runs the engine's FLAC-to-WAV conversion on an installation folder that holds "flacs.txt"
    and the files it lists, through the application's own download state, from the first line.
*/
class ConversionRun final
{
public:
    /** Answers what DownloadThread::flac2Wav answers. */
    static bool convertAll (const juce::File& installationFolder);

    /** The number of lines of the folder's "flacs.txt": the file count the job would be given. */
    static int countListedFiles (const juce::File& installationFolder);
};
