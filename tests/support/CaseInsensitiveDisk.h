#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

/** A folder whose file system ignores case, as a FAT or exFAT volume does: "TMP.ZIP" there is the
    file "tmp.zip". Two drivers give one:
    - ownFolder, the tests' own FUSE file system (CaseInsensitiveFolder.cpp), passing every call
      through to a backing folder and reporting the backing files' inode numbers, so that a file has
      one identity whatever its spelling, as the kernel's FAT and exFAT drivers give it;
    - fusefat, Debian's FUSE driver for FAT, on an image made by mkfs.vfat in the backing folder,
      which gives each spelling of a file an inode of its own.

    Needs root and /dev/fuse (and, for fusefat, its tools): where they are missing, isAvailable() is
    false and the test skips. Where they are there, a mount that fails fails the test. The mount is
    left when the object goes, and the file system also ends with the process that started it.
*/
class CaseInsensitiveDisk final
{
public:
    enum class Driver
    {
        ownFolder,
        fusefat
    };

    CaseInsensitiveDisk (const juce::File& mountPoint, const juce::File& backingFolder, Driver driver = Driver::ownFolder)
        : where (mountPoint)
    {
        where.createDirectory();
        backingFolder.createDirectory();

        if (! isAvailable (driver))
            return;

        EXPECT_TRUE (fileSystem.start (driver == Driver::ownFolder ? ownFolderCommand (backingFolder) : fusefatCommand (backingFolder), 0));

        // Mounted once the folder lies on another device than its parent.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (! (mounted = deviceOf (where) != deviceOf (where.getParentDirectory()))
               && fileSystem.isRunning() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (10);

        EXPECT_TRUE (mounted) << "the case-insensitive file system was not mounted on " << where.getFullPathName()
                              << " within 20 s";
    }

    ~CaseInsensitiveDisk()
    {
        if (mounted)
        {
            juce::ChildProcess unmount;
            EXPECT_TRUE (unmount.start (juce::StringArray { "umount", where.getFullPathName() }, 0) && unmount.waitForProcessToFinish (20000)
                         && unmount.getExitCode() == 0) << "could not unmount " << where.getFullPathName();
        }

        if (fileSystem.isRunning() && ! fileSystem.waitForProcessToFinish (20000))
            fileSystem.kill();
    }

    /** Root, the kernel's FUSE device and the driver's tools: what mounting it needs. */
    static bool isAvailable (Driver driver = Driver::ownFolder)
    {
        return geteuid() == 0 && access ("/dev/fuse", R_OK | W_OK) == 0
            && (driver == Driver::ownFolder || (hasProgram ("fusefat") && hasProgram ("mkfs.vfat")));
    }

    static constexpr const char* unavailableNote =
        "[  NOTE    ] FUSE is not available here (root, /dev/fuse and, for FAT, fusefat and dosfstools are needed): no case-insensitive folder to test on\n";

    bool isMounted() const noexcept { return mounted; }

private:
    static bool hasProgram (const char* name)
    {
        juce::ChildProcess which;
        return which.start (juce::StringArray { "sh", "-c", juce::String ("command -v ") + name }, 0)
            && which.waitForProcessToFinish (20000) && which.getExitCode() == 0;
    }

    juce::StringArray ownFolderCommand (const juce::File& backingFolder) const
    {
        return { QUENVALE_CASE_INSENSITIVE_FOLDER, backingFolder.getFullPathName(), where.getFullPathName() };
    }

    /** A 64 MB FAT image in the backing folder, sparse, served in the foreground so that the
        process ends with the mount.
    */
    juce::StringArray fusefatCommand (const juce::File& backingFolder) const
    {
        const auto image = backingFolder.getChildFile ("volume.img");
        juce::ChildProcess format;
        EXPECT_TRUE (format.start (juce::StringArray { "sh", "-c", "truncate -s 64M \"$0\" && mkfs.vfat \"$0\" >/dev/null",
                                                       image.getFullPathName() }, 0)
                     && format.waitForProcessToFinish (60000) && format.getExitCode() == 0)
            << "mkfs.vfat could not make " << image.getFullPathName();

        return { "fusefat", "-f", "-o", "rw+", image.getFullPathName(), where.getFullPathName() };
    }

    static dev_t deviceOf (const juce::File& file)
    {
        struct stat status {};
        return stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_dev : 0;
    }

    const juce::File where;
    juce::ChildProcess fileSystem;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaseInsensitiveDisk)
};
