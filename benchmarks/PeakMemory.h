#pragma once

#include <sys/resource.h>

/** The process's peak resident set so far, in bytes, as the kernel counts it. */
inline long long peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (long long) usage.ru_maxrss * 1024; // Linux reports kilobytes
}
