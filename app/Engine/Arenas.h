// How many heaps the allocator keeps for the process's threads.
//
// glibc gives each thread that allocates an arena of its own, up to eight a processor, and an arena keeps
// what it once held. The work pool's decoders each build a whole engine state now and then (the answer, the
// parser's tape, a brief of megabytes per job, the lists of a year of posts), in an arena of their own, and
// the small records that outlive a revision keep those arenas' pages: with cuts running, tavo grew by tens of
// megabytes a cut (from 165 to 290 MB over eight cuts of an agency's year, freed blocks of 2 to 40 MB in six
// arenas) and never gave them back. Two arenas serve the threads in turn: a block one decoder freed is the
// next one's, whichever thread asks.
#pragma once

namespace tavo {

inline constexpr int kMostArenas = 2;

// Sets that number for the process: called once, early in main, before the threads are started.
void shareAllocatorArenas();

} // namespace tavo
