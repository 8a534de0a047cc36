/*
 * Writes the bundle archives into the served folder and remembers what they hold, so tests can
 * check an installation against it. The constructor writes bundles 1 to N through a staging folder
 * that it deletes afterwards, recording each FLAC path in paths and its samples in sources. Bundle
 * 1 also gets the user guide and, when the layout asks for it, the list of every FLAC. bundleInfo
 * and installedPaths are derived from the layout and those records, so they match what was
 * written.
 */
#include "TestLibrary.h"

#include <gtest/gtest.h>

const FlacFixtures::AudioFormatSpec TestLibrary::format { 44100.0, 2, 16 };

TestLibrary::TestLibrary (const juce::File& bundleFolder, Layout layoutToUse)
    : folder (bundleFolder), layout (layoutToUse)
{
    folder.createDirectory();
    const auto staging = folder.getChildFile ("staging");

    for (int n = 1; n <= layout.bundles; ++n)
        writeBundle (n, staging);

    staging.deleteRecursively();
}

juce::File TestLibrary::bundle (int n) const
{
    return folder.getChildFile ("qvl" + juce::String (n) + ".zip");
}

void TestLibrary::writeBundle (int n, const juce::File& staging)
{
    juce::ZipFile::Builder builder;
    const auto now = juce::Time::getCurrentTime();

    for (int k = 1; k <= layout.filesPerBundle; ++k)
    {
        const auto path = "samples/bundle" + juce::String (n) + "/take" + juce::String (k) + ".flac";
        // Soft noise spans only the lowest bits of each sample, so FLAC packs it into about a quarter.
        const auto range = layout.quiet ? 4 : format.bitsPerSample;
        // The seed n * 100 + k gives each file its own value, e.g. bundle 2 take 3 gets 203, as
        // long as filesPerBundle stays below 100.
        auto samples = FlacFixtures::loudNoise (format.numChannels, layout.framesPerFile, range, n * 100 + k);
        const auto file = staging.getChildFile (path);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (FlacFixtures::writeFlac (file, format, samples));

        // Level 0 stores the FLAC data as it is; the guide and list are added at level 9.
        builder.addFile (file, 0, path);
        paths.add (path);
        sources[path] = std::move (samples);
    }

    if (n == 1)
    {
        const auto guide = staging.getChildFile (userGuide);
        guide.replaceWithText ("%PDF-1.4\n% The user guide of the test library\n%%EOF\n");
        builder.addFile (guide, 9, userGuide);
    }

    // The list names the files of every bundle, so it is only complete once written last.
    if (n == 1 && layout.withList)
    {
        juce::String list;

        for (int b = 1; b <= layout.bundles; ++b)
            for (int k = 1; k <= layout.filesPerBundle; ++k)
                list << "samples/bundle" << b << "/take" << k << ".flac\n";

        const auto listFile = staging.getChildFile (listName);
        listFile.replaceWithText (list);
        builder.addFile (listFile, 9, listName);
    }

    const auto archive = bundle (n);
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    EXPECT_TRUE (out.openedOk() && builder.writeToStream (out, nullptr));
}

const FlacFixtures::ChannelSamples& TestLibrary::samplesOf (const juce::String& flacPath) const
{
    // at throws std::out_of_range for a path that is not one of the library's FLAC files.
    return sources.at (flacPath);
}

juce::var TestLibrary::bundleInfo() const
{
    auto info = std::make_unique<juce::DynamicObject>();
    info->setProperty ("res", 1);
    info->setProperty ("bundlecount", layout.bundles);
    info->setProperty ("filecount", fileCount());
    return info.release();
}

juce::StringArray TestLibrary::installedPaths (bool converted) const
{
    // The folders "samples" and each "samples/bundleN" are listed too, as an installation holds
    // them alongside the files.
    juce::StringArray installed { userGuide, "samples" };

    if (layout.withList)
        installed.add (listName);

    for (int b = 1; b <= layout.bundles; ++b)
        installed.add ("samples/bundle" + juce::String (b));

    for (const auto& path : paths)
        installed.add (converted ? path.upToLastOccurrenceOf (".", false, false) + ".wav" : path);

    // false makes the sort case-sensitive, so "QVLManual.pdf" comes before the lower-case paths.
    installed.sort (false);
    return installed;
}
