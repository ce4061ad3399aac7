// The frame every run sent to a destination shares, the usage report's and
// the detail report's: the destination menu, the output opened with the log
// and the configuration kept from it, everything handed to the printer at the
// end, and the outputs that were refused shown before the main menu returns.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "config/report_settings.h"
#include "files/file_guard.h"
#include "logdata/log_reader.h"
#include "ui/screen.h"

namespace tmx {

// What the body of a run gets from its frame.
struct RunFrame {
  std::string device;  // "CON", "LPT1" or "LPT2"; app.output is open on it
  OutputGuard guard;   // keeps the log and the configuration from any output
  // Set by a body whose reading a signal or a lost terminal stopped: the
  // run is dropped, its printout with it.
  bool dropped = false;
};

using RunBody = std::function<void(RunFrame&)>;

// Clears the screen and shows the destination menu; on Enter (or a pick
// letter) runs the body on the chosen device. False when the menu was left
// with any other key: then nothing was opened.
bool RunToDestination(App& app, const RunBody& body);

// Opens app.output on the device (closing what the last run left open),
// refusing a printer file that is the log of slot 1 or the configuration;
// runs the body; flushes the output, so a printout is complete when the main
// menu is back (a dropped body prints nothing and shows nothing more); then
// shows the refused outputs and those that could not be written (the printer
// file's among them), one line each, and waits.
void RunOnDevice(App& app, const std::string& device, const RunBody& body);

// Opens the log for a run. A log that cannot be opened, or is not a regular
// file, or is shorter than the shortest record, is closed again and its one
// line (LogProblem: "FILE name CANNOT BE OPENED: reason", "... IS NOT A
// REGULAR FILE", "... IS EMPTY") is shown with a key wait; the result is then
// false.
bool OpenLogForRun(Screen& s, LogReader& reader, const std::string& logName);

// The settings' dateProblem on a cleared screen, with the any-key prompt
// where the empty-log message has it (row 4, column 50).
void ShowDateProblem(Screen& s, const ReportSettings& settings);

}  // namespace tmx
