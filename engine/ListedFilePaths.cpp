/*
 * Turns a conversion-list line into a path below the installation folder, and checks that the path
 * neither leaves the folder nor passes through a symbolic link. It also checks that the path names
 * a regular file, and names the WAV file that goes beside it.
 */
#include "ListedFilePaths.h"

#include <sys/stat.h>

namespace ListedFilePaths
{
juce::File resolve (const juce::String& installFolder, const juce::String& line)
{
    return juce::File (installFolder + "/" + line);
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    // The && checks isAChildOf first, which meets the precondition that outermostLinkBelow
    // asserts.
    return file.isAChildOf (folder) && outermostLinkBelow (folder, file) == juce::File();
}

juce::File outermostLinkBelow (const juce::File& folder, const juce::File& file)
{
    jassert (file.isAChildOf (folder));
    juce::File link;

    // Walks from the file up to the folder. Each link found replaces the previous one, so the last
    // one kept is the one nearest the folder.
    for (auto step = file; step != folder; step = step.getParentDirectory())
        if (step.isSymbolicLink())
            link = step;

    return link;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a regular file still fails S_ISREG.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::File wavFileFor (const juce::File& source)
{
    return juce::File (source.getParentDirectory().getFullPathName() + "/"
                       + source.getFileNameWithoutExtension() + ".wav");
}
}
