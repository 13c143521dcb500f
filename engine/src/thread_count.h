// How many threads the engine's computations on large networks may use.
#pragma once

namespace aq {

// One, as every program of the suite runs, unless the environment asks for
// more: AQ_THREADS=N (a whole number, at most 64) or AQ_THREADS=auto (the
// machine's hardware threads, at most 8). Anything else means one. The
// results are the same, bit for bit, whatever the count. Each part takes
// at most what it can use: the solver's pool 8, the factorisation 16.
int engine_thread_count();

}  // namespace aq
