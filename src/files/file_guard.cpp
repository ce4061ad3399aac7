/*
 * Decides whether an output may have its target, and collects the messages for those that may not
 * or that failed. Each accepted target is remembered with its output's name, so later requests are
 * checked against it.
 */
#include "files/file_guard.h"

#include "files/file_ops.h"
#include "files/own_file.h"

namespace tmx {

namespace {

// The kept file or the other output's file that target is, if any; a file
// not made yet counts by its name.
const std::string* SameAsOneKept(const OutputGuard& guard,
                                 const std::string& target,
                                 const std::string& what) {
  for (const std::string& kept : guard.keep) {
    if (SameFile(target, kept)) return &kept;
  }
  for (const auto& [taken, by] : guard.taken) {
    // An output may ask again for a file it took itself; only another output's claim counts.
    if (by != what && NamesSameFile(target, taken)) return &taken;
  }
  return nullptr;
}

}  // namespace

bool RefuseOutput(OutputGuard& guard, const std::string& target,
                  const std::string& what) {
  // The pointer leads into keep or taken, so neither may change before the message is built.
  if (const std::string* kept = SameAsOneKept(guard, target, what)) {
    guard.warnings.push_back(what + " NOT WRITTEN: " + target +
                             " IS THE SAME FILE AS " + *kept);
    return true;
  }
  const std::string why = UntrustedReason(target);
  if (!why.empty()) {
    guard.warnings.push_back(what + " NOT WRITTEN: " + target + " " + why);
    return true;
  }
  // Reached only when nothing was refused, so a refused output claims no file.
  guard.taken.emplace_back(target, what);
  return false;
}

void ReportFailedOutput(OutputGuard& guard, const std::string& target,
                        const std::string& what, int error) {
  guard.warnings.push_back(what + " NOT WRITTEN: " + target + ": " +
                           ErrorText(error));
}

}  // namespace tmx
