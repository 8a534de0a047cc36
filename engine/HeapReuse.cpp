#include "HeapReuse.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace HeapReuse
{
    void keepFreedMemory()
    {
       #if defined (__GLIBC__)
        // glibc's dynamic thresholds climb to these only after large mmapped blocks have been
        // freed, which the stream's growing buffer never is.
        constexpr int mmapThreshold = 32 * 1024 * 1024;
        constexpr int trimThreshold = 2 * mmapThreshold;

        [[maybe_unused]] static const bool set = mallopt (M_MMAP_THRESHOLD, mmapThreshold) == 1
                                                 && mallopt (M_TRIM_THRESHOLD, trimThreshold) == 1;
       #endif
    }
}
