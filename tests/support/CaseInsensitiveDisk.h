#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

/** A folder whose file system ignores case, as a FAT or exFAT volume does: "TMP.ZIP" there is the
    file "tmp.zip". It is the tests' own FUSE file system (CaseInsensitiveFolder.cpp), passing every
    call through to a backing folder and reporting the backing files' inode numbers, so that a file
    has one identity whatever its spelling (exfat-fuse and fusefat give each spelling its own).

    Needs root and /dev/fuse: where either is missing, isAvailable() is false and the test skips.
    Where both are there, a mount that fails fails the test. The mount is left when the object goes,
    and the file system also ends with the process that started it.
*/
class CaseInsensitiveDisk final
{
public:
    CaseInsensitiveDisk (const juce::File& mountPoint, const juce::File& backingFolder)
        : where (mountPoint)
    {
        where.createDirectory();
        backingFolder.createDirectory();

        if (! isAvailable())
            return;

        EXPECT_TRUE (fileSystem.start (juce::StringArray { QUENVALE_CASE_INSENSITIVE_FOLDER, backingFolder.getFullPathName(),
                                         where.getFullPathName() }, 0));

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

    /** Root, and the kernel's FUSE device: what mounting it needs. */
    static bool isAvailable()
    {
        return geteuid() == 0 && access ("/dev/fuse", R_OK | W_OK) == 0;
    }

    static constexpr const char* unavailableNote =
        "[  NOTE    ] FUSE is not available here (root and /dev/fuse are needed): no case-insensitive folder to test on\n";

    bool isMounted() const noexcept { return mounted; }

private:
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
