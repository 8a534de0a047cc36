/*
 * Status log texts, held as constant strings for fixed messages and as inline functions that build
 * a message by joining their arguments into fixed wording. The log is these texts appended one
 * after another, so each text carries its own line breaks. The job messages end with a line break,
 * and some also start with one. The extraction and entry-name messages end without one. The
 * conversion helpers reuse the aborting constant as their closing text.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Every text that the engine writes into the status log, written once.

    Each message brings its own line breaks: the log is the messages put end to end.
*/
namespace StatusMessages
{
    // The job
    inline constexpr const char* noDestinationFolder   = "No destinaation folder, aborting";
    inline constexpr const char* contactingServer      = "Contacting server ...\n";
    inline constexpr const char* couldNotContactServer = "Could not contact server, aborting download\n";
    // The dot has no line break, so successive dots stay on the bundle line opened by
    // downloadingBundle. The messages below that start with a line break end that line before
    // their own text.
    inline constexpr const char* downloadProgressDot   = ".";
    inline constexpr const char* couldNotCreateTask    = "\nDownload failed\nCould not create task\n";
    inline constexpr const char* downloadTaskFailed    = "\nDownload task failed\n";
    inline constexpr const char* decompressingBundle   = "\nDecompressing bundle\n";
    inline constexpr const char* corruptArchive        = "The downloaded file cannot be decompressed: it is corrupt\nAborting\n";
    inline constexpr const char* extractFailed         = "\nExtract failed\n";
    inline constexpr const char* bundleFailed          = "Bundle failed to download\nLet's pause here\nClick download to continue\n";
    inline constexpr const char* downloadStopped       = "Download was stopped! \nClick download to continue\n";
    inline constexpr const char* downloadComplete      = "Download is complete! \n";
    inline constexpr const char* convertingToWav       = "Converting flac files to wav format...\n";

    inline juce::String downloadingInFolder (const juce::String& destFolder)
    {
        return "Downloading in folder: " + destFolder + "\n";
    }

    inline juce::String downloadingBundle (const juce::String& prefix, int bundle, int bundleCount)
    {
        // Ends with a space and no line break, so the progress dots follow on the same line. For
        // example, prefix "Piano", bundle 2 and count 5 give "Downloading Piano bundle 2/5 ".
        return "Downloading " + prefix + " bundle " + juce::String (bundle) + "/" + juce::String (bundleCount) + " ";
    }

    inline juce::String userGuideAt (const juce::String& destFolder)
    {
        // The folder is joined with "/" as it stands, so a destFolder that already ends in a slash
        // shows a doubled slash.
        return "User guide is available at " + destFolder + "/QVLManual.pdf\n";
    }

    inline juce::String doneDownloading (const juce::String& destFolder)
    {
        // Builds on userGuideAt, so the completion text always ends with the user guide line.
        return "Done downloading!\nSamples are located in: " + destFolder + "/samples\n" + userGuideAt (destFolder);
    }

    // Extraction failures, these four in the wording of the framework's extraction that the engine's replaces
    inline constexpr const char* couldNotReadArchive = "Failed to open the zip file for reading";

    inline juce::String entryOutsideFolder (const juce::String& entry)
    {
        // The entry name goes in unquoted, so a name with spaces reads into the surrounding words.
        return "Entry " + entry + " is outside the target directory";
    }

    inline juce::String couldNotWriteEntry (const juce::String& path)
    {
        return "Failed to write to target file: " + path;
    }

    inline juce::String couldNotCreateFolder (const juce::String& path)
    {
        return "Failed to create target folder: " + path;
    }

    // Extraction failures found by the engine itself
    inline constexpr const char* archiveNeedsZip64 = "The archive needs zip64, which is not supported";

    inline juce::String entryCountMismatch (int declared, int found)
    {
        // declared 3 and found 5 give "The archive declares 3 entries, but its central directory
        // holds 5".
        return "The archive declares " + juce::String (declared) + " entries, but its central directory holds " + juce::String (found);
    }

    inline juce::String directoryHoldsUnaccountedBytes (juce::int64 bytes)
    {
        return "The archive's central directory holds " + juce::String (bytes) + " bytes that no entry accounts for";
    }

    inline juce::String directoryTooLarge (juce::int64 bytes, juce::int64 limit)
    {
        // bytes 70000 and limit 65536 give "...holds 70000 bytes, more than the 65536 that..."
        // followed by the fixed product name.
        return "The archive's central directory holds " + juce::String (bytes) + " bytes, more than the "
               + juce::String (limit) + " that Quenvale reads";
    }

    inline juce::String entryEncrypted (const juce::String& entry)
    {
        return "Entry " + entry + " is encrypted, which is not supported";
    }

    /** The names of the zip compression methods that archivers write besides stored and deflate. */
    inline juce::String compressionMethodName (int method)
    {
        // Maps a zip method number to its name. Any number not listed falls to the default. Stored
        // (0) and deflate (8) are not listed, so they would also show as "method 0" or "method 8".
        // An unlisted 7 gives "method 7".
        switch (method)
        {
            case 1:  return "Shrink";
            case 6:  return "Implode";
            case 9:  return "Deflate64";
            case 12: return "bzip2";
            case 14: return "LZMA";
            case 93: return "Zstandard";
            case 95: return "XZ";
            case 97: return "WavPack";
            case 98: return "PPMd";
            default: return "method " + juce::String (method);
        }
    }

    inline juce::String unsupportedMethod (const juce::String& entry, int method)
    {
        // entry "a.flac" with method 14 gives "Entry a.flac is compressed with LZMA, which is not
        // supported".
        return "Entry " + entry + " is compressed with " + compressionMethodName (method) + ", which is not supported";
    }

    // Entry names: a name that breaks the rule shows its bytes escaped (NameBytes::escaped).
    inline constexpr const char* entryNameEmpty = "The archive holds an entry with an empty name";

    inline juce::String entryNameHoldsNul (const juce::String& escapedEntry)
    {
        return "Entry " + escapedEntry + " has a name that holds a NUL byte";
    }

    inline juce::String entryNameNotUtf8 (const juce::String& escapedEntry)
    {
        return "Entry " + escapedEntry + " has a name that is not valid UTF-8";
    }

    inline juce::String folderEntryCarriesData (const juce::String& entry)
    {
        return "Folder entry " + entry + " carries data";
    }

    inline juce::String entryNamesTheFolder (const juce::String& entry)
    {
        return "Entry " + entry + " names the installation folder itself";
    }

    inline juce::String entryIsTheArchive (const juce::String& entry)
    {
        return "Entry " + entry + " would replace the downloaded archive that holds it";
    }

    inline juce::String symbolicLinkRefused (const juce::String& entry)
    {
        return "Refused to install the symbolic link " + entry;
    }

    inline juce::String symbolicLinkInTheWay (const juce::String& entry, const juce::String& link)
    {
        return "Refused to write " + entry + " through the symbolic link " + link;
    }

    inline juce::String entryLongerThanDeclared (const juce::String& entry, juce::int64 declared)
    {
        return "Entry " + entry + " holds more than the " + juce::String (declared) + " bytes that the archive declares";
    }

    inline juce::String entryShorterThanDeclared (const juce::String& entry, juce::int64 found, juce::int64 declared)
    {
        // found 100 and declared 4096 give "Entry x holds 100 of the 4096 bytes that the archive
        // declares".
        return "Entry " + entry + " holds " + juce::String (found) + " of the " + juce::String (declared) + " bytes that the archive declares";
    }

    inline juce::String entryDamaged (const juce::String& entry)
    {
        return "Entry " + entry + " is damaged: its CRC-32 does not match the archive's";
    }

    inline juce::String incompleteFile (const juce::String& path, juce::int64 written, juce::int64 expected)
    {
        // written 512 and expected 1024 give "Incomplete file p: 512 of 1024 bytes written".
        return "Incomplete file " + path + ": " + juce::String (written) + " of " + juce::String (expected) + " bytes written";
    }

    // The conversion
    inline constexpr const char* aborting          = "\nAborting\n";
    // Spells out its own closing "Aborting" rather than joining the aborting constant, and opens
    // with no line break.
    inline constexpr const char* couldNotOpenList  = "Could not open flacs.txt to convert flac to wav!\nAborting\n";

    inline juce::String conversionProgress (const juce::String& percentage)
    {
        // The percentage arrives already as text, so any rounding or formatting is the caller's.
        // "42" gives "Converting flac to wav: 42%\n".
        return "Converting flac to wav: " + percentage + "%\n";
    }

    // Each helper appends aborting, whose leading line break ends the path's line.
    // couldNotOpen("x.flac") gives "Could not open x.flac\nAborting\n".
    inline juce::String couldNotOpen (const juce::String& path)   { return "Could not open " + path + aborting; }
    inline juce::String errorWriting (const juce::String& path)   { return "Error writing" + path + aborting; }
    inline juce::String couldNotRead (const juce::String& path)   { return "Could not read " + path + aborting; }
    inline juce::String couldNotDecode (const juce::String& path) { return "Could not decode " + path + aborting; }

    // A list line too long to be a path shows only this many of its first characters, then an ellipsis.
    inline constexpr int longLineCharactersShown = 200;

    inline juce::String couldNotOpenLongLine (const juce::String& installFolder, const juce::String& lineStart)
    {
        // substring keeps at most the first 200 characters, counted as characters rather than
        // bytes. The ellipsis is appended whatever the length, so a 250-character line shows 200
        // characters and then the ellipsis. The result goes through couldNotOpen and so ends with
        // aborting.
        return couldNotOpen (installFolder + "/" + lineStart.substring (0, longLineCharactersShown)
                             + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));
    }

    // A list line that is not UTF-8, shown with its bytes escaped (NameBytes::escaped).
    inline juce::String couldNotOpenNotUtf8 (const juce::String& installFolder, const juce::String& escapedLine)
    {
        // Builds the "Could not open" wording itself rather than calling couldNotOpen. This lets
        // the reason come between the name and the closing aborting text.
        return "Could not open " + installFolder + "/" + escapedLine + ": the name is not valid UTF-8" + aborting;
    }

    inline juce::String samplesNotSupported (const juce::String& path, int bitsPerSample, bool floatingPoint)
    {
        // path "a.flac", 32 and false give "Could not convert a.flac: 32-bit integer samples are
        // not supported\nAborting\n".
        return "Could not convert " + path + ": " + juce::String (bitsPerSample) + "-bit "
             + (floatingPoint ? "floating-point" : "integer") + " samples are not supported" + aborting;
    }
}
