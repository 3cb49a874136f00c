/*
 * Caps malloc's arenas process-wide through glibc's mallopt.
 */
#include "Arenas.h"

#include <malloc.h>

namespace tavo {

// Arenas that already exist stay; the cap only stops new ones.
void shareAllocatorArenas()
{
    ::mallopt(M_ARENA_MAX, kMostArenas);
}

} // namespace tavo
