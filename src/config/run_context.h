// One run of a report (the usage report or the detail listings, from the
// menu or from a command-line mode), opened once at its start: the settings
// resolved from the configuration, the log they name opened, and the guard
// that keeps every output of the run off the log and the configuration.
// Whatever fails on the way is a Status in the words the screen shows and
// stderr prints alike. Made afresh for every run.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "config/report_settings.h"
#include "files/file_guard.h"
#include "files/status.h"
#include "logdata/log_reader.h"

namespace tmx {

struct RunContext {
  ReportSettings settings;
  // Open on settings.logName when `opened` is ok; closed otherwise.
  LogReader log;
  // keep: the log and the configuration file; warnings: the outputs the
  // run refused or could not write, one line each.
  OutputGuard guard;
  // What a new output file is made with: the log's permission bits, so
  // what is made from a private log stays private.
  mode_t newFileMode = 0600;
  // The first failure of the opening: the range holds no day (Dates; the
  // log is then not opened), or the log cannot be read (Log).
  Status opened;
};

// Opens the run on the configuration `cfg` of the file `configName`.CFG.
void OpenRunContext(RunContext& run, const CfgSlots& cfg,
                    std::string_view configName);

// Opens the log for a run. A log that cannot be opened, is not a regular
// file or not to be trusted, or is shorter than the shortest record is
// closed again, and the Log failure says why in LogProblem's line ("FILE
// name CANNOT BE OPENED: reason", "... IS NOT A REGULAR FILE", "... IS
// EMPTY", ...). A FIFO is not waited for.
Status OpenRunLog(LogReader& reader, const std::string& logName);

// Every failure of the run so far, in the order they happened: the opening's,
// then the outputs'.
std::vector<Status> RunFailures(const RunContext& run);

}  // namespace tmx
