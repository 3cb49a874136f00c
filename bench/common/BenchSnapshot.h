// The large, deterministic engine state the benchmarks share: 20 clients and, per source video, 20 clips with
// edits, render timelines and caption choices, a publication for every fourth clip, and findings. Every
// call builds the same state, so figures of different benchmarks and runs describe the same data.
#pragma once

#include "Records/Snapshot.h"

namespace tavo::bench {

// `videos` source videos of 20 clips each, spread over 20 clients; every job has succeeded.
Snapshot makeSnapshot(int videos);

} // namespace tavo::bench
