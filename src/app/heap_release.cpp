/*
 * On glibc, caps the allocator at one arena and returns freed pages to the system; elsewhere both
 * calls do nothing.
 */
#include "app/heap_release.h"

#include <cstdlib> // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapRelease::limitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void HeapRelease::giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // A padding of 0 keeps no spare memory at the top of the heap.
    malloc_trim(0);
#endif
}
