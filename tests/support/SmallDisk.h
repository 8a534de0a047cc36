#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

/** A tiny tmpfs file system mounted on a new folder, to run out of space on purpose.

    Only for tests run through run-in-sandbox: its mount namespace is private, so the mount is
    seen by nobody else and vanishes with the sandbox even if the test never unmounts it.
*/
class SmallDisk final
{
public:
    SmallDisk (const juce::File& mountPoint, int kilobytes)
        : where (mountPoint)
    {
        where.createDirectory();
        mounted = run ({ "mount", "-t", "tmpfs", "-o", "size=" + juce::String (kilobytes) + "k", "quenvale-small-disk",
                         where.getFullPathName() });
        EXPECT_TRUE (mounted) << "could not mount a tmpfs on " << where.getFullPathName();
    }

    ~SmallDisk()
    {
        if (mounted)
            run ({ "umount", where.getFullPathName() });
    }

    bool isMounted() const noexcept { return mounted; }

    /** Gives the disk another size, keeping its files: "freeing space" for a resumed run. */
    bool resize (int kilobytes)
    {
        return mounted && run ({ "mount", "-o", "remount,size=" + juce::String (kilobytes) + "k", where.getFullPathName() });
    }

    /** Makes the disk read-only, or writable again, keeping its files. */
    bool setReadOnly (bool readOnly)
    {
        return mounted && run ({ "mount", "-o", juce::String ("remount,") + (readOnly ? "ro" : "rw"), where.getFullPathName() });
    }

private:
    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }

    const juce::File where;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallDisk)
};
