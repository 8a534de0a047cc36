#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>

/** Lowers the largest file this process may write, for the object's lifetime, so that a write
    beyond it fails as on a full disk.
*/
class FileSizeLimit final
{
public:
    explicit FileSizeLimit (juce::int64 maxBytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // fail the write instead of ending the process
        auto limited = saved;
        limited.rlim_cur = (rlim_t) maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSizeLimit)
};
