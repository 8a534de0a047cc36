/*
 * Points the shared downloadThread at the folder and resets its converted count, so conversion
 * starts from the first listed file. It then sets the file count from flacs.txt and runs flac2Wav
 * on the calling thread.
 */
#include "ConversionRun.h"

#include "DownloadThread.h"

bool ConversionRun::convertAll (const juce::File& installationFolder)
{
    {
        const juce::ScopedLock sl (downloadThread.stateLock);
        downloadThread.destFolder = installationFolder.getFullPathName();
        downloadThread.convertedCount = 0;
    }

    downloadThread.fileCount = countListedFiles (installationFolder);
    return downloadThread.flac2Wav();
}

int ConversionRun::countListedFiles (const juce::File& installationFolder)
{
    juce::StringArray lines;
    installationFolder.getChildFile ("flacs.txt").readLines (lines);
    lines.removeEmptyStrings();
    return lines.size();
}
