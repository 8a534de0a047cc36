#pragma once

#include "HandMadeZip.h"
#include "ZipTools.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <iostream>

/** An archive of a folder with the folder itself as its root, as bsdtar writes one: "./", then
    every folder and file below it ("./samples/", "./samples/kick.flac"), deflated (empty files
    stored), with data descriptors. Made by bsdtar where it is installed, and by hand in the same
    shape, so that a machine without bsdtar still tests the shape.
*/
namespace RootedFolderArchive
{
    enum class Maker
    {
        bsdtar,
        handMade
    };

    struct Row
    {
        const char* what;
        Maker maker;
    };

    inline constexpr Row rows[] = {
        { "made by bsdtar, with ./ entries and data descriptors", Maker::bsdtar },
        { "hand-made in the same shape", Maker::handMade },
    };

    inline void writeByHand (const juce::File& folder, const juce::File& archive)
    {
        HandMadeZip zip;
        zip.folder ("./");

        auto items = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
        items.sort();

        for (const auto& item : items)
        {
            const auto path = "./" + item.getRelativePathFrom (folder);
            juce::MemoryBlock bytes;

            if (item.isDirectory())
                zip.folder (path);
            else if (item.loadFileAsData (bytes) && bytes.isEmpty())
                zip.file (path, "");
            else
                zip.deflated (path, bytes);
        }

        zip.withDataDescriptors().writeTo (archive);
    }

    /** Writes the archive of the folder, replacing any file there. False, after a note on the test's
        output, when bsdtar is asked for and not installed: the hand-made row stands in for it.
    */
    inline bool write (Maker maker, const juce::File& folder, const juce::File& archive)
    {
        archive.deleteFile();

        if (maker == Maker::handMade)
        {
            writeByHand (folder, archive);
            return true;
        }

        if (! ZipTools::hasBsdtar())
        {
            std::cout << "[  NOTE    ] bsdtar (libarchive-tools) is not installed: the hand-made row stands in for it\n";
            return false;
        }

        EXPECT_TRUE (ZipTools::bsdtarOfFolder (folder, archive));
        return true;
    }
}
