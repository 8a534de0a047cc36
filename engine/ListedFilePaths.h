#pragma once

#include <juce_core/juce_core.h>

/** Where the lines of the conversion list lead, and where each WAV file goes. */
namespace ListedFilePaths
{
    /** The installation folder, "/" and the line, made absolute: repeated separators collapse,
        "." and ".." segments are resolved, a trailing "/" is dropped. A line that starts with "/"
        therefore still names a path below the folder.
    */
    juce::File resolve (const juce::String& installFolder, const juce::String& line);

    /** True when the file lies below the folder and no part of the path below the folder, the
        file included, is a symbolic link: a link could lead reads and deletions anywhere.
    */
    bool liesInside (const juce::File& file, const juce::File& folder);

    /** The outermost symbolic link on the path from the folder down to the file (the file
        included), or File() when there is none. The file must lie below the folder.
    */
    juce::File outermostLinkBelow (const juce::File& folder, const juce::File& file);

    /** True when the path names a regular file itself, not a link: a folder, a FIFO or a device
        is refused without ever being opened, since opening a FIFO waits for a writer.
    */
    bool isRegularFile (const juce::File& file);

    /** The source's folder, "/", its name up to the last dot (a leading dot does not count),
        then ".wav".
    */
    juce::File wavFileFor (const juce::File& source);
}
