#pragma once

#include <juce_core/juce_core.h>

/** Keeps freed heap memory in the process for reuse instead of handing it back to the system at
    every turn.

    The framework's curl stream holds what curl has delivered in a juce::MemoryBlock that is
    reallocated for every piece curl delivers and again for every read. With glibc's starting
    thresholds, each shrink or free that leaves more than 128 KiB at the top of the thread's heap
    is returned to the system (madvise, which flushes the process's address translations on every
    core it runs on) and faulted back in, zero-filled, on the next growth: on this project's
    download that cost several times the transfer itself. Other allocators keep such memory.
*/
namespace HeapReuse
{
    /** Raises the C library's trim and mmap thresholds, once per process, to the highest values
        that glibc's own adaptation reaches (mmap above 32 MiB, trim above 64 MiB). Nothing
        happens with another C library.
    */
    void keepFreedMemory();
}
