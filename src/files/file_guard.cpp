#include "files/file_guard.h"

#include "files/file_ops.h"
#include "files/own_file.h"

namespace tmx {

bool RefuseOutput(OutputGuard& guard, const std::string& target,
                  const std::string& what) {
  for (const std::string& kept : guard.keep) {
    if (SameFile(target, kept)) {
      guard.warnings.push_back(what + " NOT WRITTEN: " + target +
                               " IS THE SAME FILE AS " + kept);
      return true;
    }
  }
  const std::string why = UntrustedReason(target);
  if (why.empty()) return false;
  guard.warnings.push_back(what + " NOT WRITTEN: " + target + " " + why);
  return true;
}

void ReportFailedOutput(OutputGuard& guard, const std::string& target,
                        const std::string& what, int error) {
  guard.warnings.push_back(what + " NOT WRITTEN: " + target + ": " +
                           ErrorText(error));
}

}  // namespace tmx
