// The logs the purge tests move records between: pairs of a run on 30
// December 1990 and one on 2 January 1991, and the purge of T.LOG into
// OLD.LOG of everything before 1991.
#pragma once

#include <string>

#include "purge/purge_run.h"

namespace tmx::test {

struct PurgeLogs {
  std::string log, purged, kept;
};

// `pairs` such pairs, each command padded with `pad` X's.
inline PurgeLogs MakePurgeLogs(int pairs, int pad = 50) {
  PurgeLogs l;
  for (int i = 0; i < pairs; ++i) {
    const std::string tail = "  PROGRAM " + std::to_string(i) +
                             std::string(static_cast<std::size_t>(pad), 'X') +
                             "\r\n";
    l.log += "9012301000000100" + tail + "9101021000000100" + tail;
    l.purged += "9012301000000100" + tail;
    l.kept += "9101021000000100" + tail;
  }
  return l;
}

inline PurgeRequest TLogPurge() {
  PurgeRequest r;
  r.logName = "T.LOG";
  r.purgeName = "OLD.LOG";
  r.cutoff = 910101;
  return r;
}

}  // namespace tmx::test
