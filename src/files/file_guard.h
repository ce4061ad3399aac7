// How a run writes its output files without harming the user's data: the
// activity log and the configuration file are never replaced or appended to,
// and a file is built beside its final name and renamed over it only when
// complete, so a failure leaves the old file whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmx {

struct OutputGuard {
  std::vector<std::string> keep;      // files no output may touch
  std::vector<std::string> warnings;  // one line per refused output
};

// True when both names lead to one existing file (same device and inode,
// symlinks followed); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// True when target is one of the kept files; then a one-line message
// naming what was not written is added to the warnings.
bool RefuseOutput(OutputGuard& guard, const std::string& target,
                  const std::string& what);

// A file being written under a temporary name in the target's directory.
struct PendingFile {
  std::string target;
  std::string tempName;
  int fd = -1;
  bool failed = false;  // a write failed; the target will not be replaced
};

// Creates the temporary file; false when it cannot be created.
bool BeginPendingFile(PendingFile& f, const std::string& target);
void WritePendingFile(PendingFile& f, std::string_view data);
// Closes the file and renames it over the target (which keeps its
// permissions); true when the target now holds what was written.
bool CommitPendingFile(PendingFile& f);
// Closes and removes the temporary file, leaving the target as it was.
void AbandonPendingFile(PendingFile& f);

}  // namespace tmx
