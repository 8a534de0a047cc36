#pragma once

#include "FlacFixtures.h"

#include <map>

/** A small sample library as the content server delivers it: bundle archives "qvl1.zip" ...
    "qvlN.zip" written by the framework's zip builder into a folder that the test content server
    serves. Each bundle holds FLAC files under "samples/"; the first one also holds "flacs.txt",
    which lists every FLAC file of the library, and the user guide "QVLManual.pdf".
*/
class TestLibrary final
{
public:
    struct Layout
    {
        int bundles = 2;
        int filesPerBundle = 2;
        int framesPerFile = 2000;
        bool withList = true;      // false: no "flacs.txt" in any bundle
        bool quiet = false;        // true: soft noise, whose FLAC files are a fraction of their WAV files' size
    };

    TestLibrary (const juce::File& bundleFolder, Layout layout);

    /** The archive of bundle n in the served folder. */
    juce::File bundle (int n) const;

    /** Folder-relative paths of the library's FLAC files, in the order "flacs.txt" lists them. */
    const juce::StringArray& flacPaths() const noexcept { return paths; }

    /** The samples that a FLAC file of the library holds. */
    const FlacFixtures::ChannelSamples& samplesOf (const juce::String& flacPath) const;

    int fileCount() const noexcept { return paths.size(); }

    /** The bundle-information answer for this library: "res", "bundlecount", "filecount". */
    juce::var bundleInfo() const;

    /** The folder-relative paths that an installation of the whole library holds, sorted,
        with the samples as WAV files when converted is true.
    */
    juce::StringArray installedPaths (bool converted) const;

    static const FlacFixtures::AudioFormatSpec format;
    static constexpr const char* userGuide = "QVLManual.pdf";
    static constexpr const char* listName = "flacs.txt";

private:
    void writeBundle (int n, const juce::File& staging);

    const juce::File folder;
    const Layout layout;
    juce::StringArray paths;
    std::map<juce::String, FlacFixtures::ChannelSamples> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestLibrary)
};
