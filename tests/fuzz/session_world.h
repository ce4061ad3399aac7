// What a fuzzed session starts from: a configuration file and a small log
// made from the fuzzer's bytes, mostly well-formed so the reports find
// records in range, with damaged records, odd settings and awkward file
// names mixed in; and the keys a session types, biased to what the screen
// on show acts on.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace tmx::fuzz {

inline constexpr const char* kSessionConfig = "FUZZ";
inline constexpr const char* kSessionConfigFile = "FUZZ.CFG";

// Names the configuration and the typed keys use for files. None has a "/",
// so every file the program writes stays in the scratch directory; the
// configuration file itself is not among them (see README.md).
extern const std::vector<std::string> kFileNames;

struct World {
  std::string configText;  // the bytes of FUZZ.CFG; empty: no file
  bool configFile = false;
  std::string logName;  // slot 1 as written to the file
  std::string logText;
};

World MakeWorld(FuzzInput& in);

// The next key for the screen whose title is shown; may queue several keys
// (a whole file name or date) in `queued`, taken first on later calls.
int SessionKey(FuzzInput& in, const std::string& title,
               std::vector<int>& queued);

}  // namespace tmx::fuzz
