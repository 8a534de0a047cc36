#include "ListedFilePaths.h"

namespace ListedFilePaths
{
juce::File resolve (const juce::String& installFolder, const juce::String& line)
{
    return juce::File (installFolder + "/" + line);
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    if (! file.isAChildOf (folder))
        return false;

    for (auto step = file; step != folder; step = step.getParentDirectory())
        if (step.isSymbolicLink())
            return false;

    return true;
}

juce::File wavFileFor (const juce::File& source)
{
    return juce::File (source.getParentDirectory().getFullPathName() + "/"
                       + source.getFileNameWithoutExtension() + ".wav");
}
}
