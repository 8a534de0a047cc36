#pragma once

#include <juce_core/juce_core.h>

#include <sys/resource.h>
#include <unistd.h>

/** Lets this process's address space grow by at most the given number of bytes beyond what it
    holds now, for the object's lifetime: a read that takes memory in proportion to a file larger
    than that fails or ends the process.

    Only the soft limit is lowered, so that it can be raised again. Under a sanitizer it does
    nothing: the sanitizers' allocators reserve address space of their own, so the measure says
    nothing there.
*/
class AddressSpaceLimit final
{
public:
    explicit AddressSpaceLimit (juce::int64 headroomBytes)
    {
        if (! isMeaningful)
            return;

        getrlimit (RLIMIT_AS, &saved);
        auto limited = saved;
        limited.rlim_cur = (rlim_t) (currentAddressSpace() + headroomBytes);
        active = setrlimit (RLIMIT_AS, &limited) == 0;
    }

    ~AddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &saved);
    }

    bool isActive() const noexcept { return active; }

    // GCC names the sanitizers in macros, Clang through __has_feature.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    static constexpr bool isMeaningful = false;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    static constexpr bool isMeaningful = false;
    #else
    static constexpr bool isMeaningful = true;
    #endif
   #else
    static constexpr bool isMeaningful = true;
   #endif

private:
    // The first field of /proc/self/statm: the whole address space, in pages.
    static juce::int64 currentAddressSpace()
    {
        const auto pages = juce::File ("/proc/self/statm").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
        return pages.getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE);
    }

    rlimit saved {};
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddressSpaceLimit)
};
