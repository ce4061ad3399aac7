// How many threads read the log in a report: every processor the process
// may run on, or TMX_THREADS=N (1 reads the log in one thread).
#pragma once

namespace tmx {

// From the value of TMX_THREADS (null when unset) and the processors the
// process may use; a value that is not a whole number from 1 up counts as
// unset. At most 256.
int ScanThreadsFrom(const char* setting, int processors);

// The same for this process: its environment and its CPU affinity.
int ScanThreadsOfProcess();

}  // namespace tmx
