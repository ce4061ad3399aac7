// The frame every run sent to a destination shares, the usage report's and
// the detail report's: the destination menu, the run context (settings, log,
// guard) opened once, the output opened on the device, everything handed to
// the printer at the end, and the outputs that were refused shown before the
// main menu returns.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "app/run_target.h"
#include "config/run_context.h"
#include "files/status.h"
#include "ui/screen.h"

namespace tmx {

// What the body of a run gets from its frame.
struct RunFrame {
  std::string device;  // "CON", "LPT1" or "LPT2"; app.output is open on it
  RunContext& run;     // opened before the output; its guard guards it
  // Set by a body whose reading a signal or a lost terminal stopped: the
  // run is dropped, its printout with it.
  bool dropped = false;
};

using RunBody = std::function<void(RunFrame&)>;

// Clears the screen and shows the destination menu; on Enter (or a pick
// letter) opens the run context on app.cfg and runs the body on the chosen
// device. False when the menu was left with any other key: then nothing was
// opened.
bool RunToDestination(App& app, const RunBody& body);

// Opens app.output on the device (closing what the last run left open),
// refusing a printer file that is the log or the configuration (run.guard);
// runs the body; flushes the output, so a printout is complete when the main
// menu is back (a dropped body prints nothing and shows nothing more); then
// shows the refused outputs and those that could not be written (the printer
// file's among them), one line each, and waits. `run` was opened by
// OpenRunContext; its guard holds those lines afterwards.
void RunOnDevice(App& app, RunContext& run, const std::string& device,
                 const RunBody& body);

// The two ends of that frame, which a run without a screen uses alone: the
// target's output opened on the device with the run's guard and mode; then
// flushed, with the line of printer output that was lost added to
// run.guard. Nothing is shown.
void OpenRunOutput(RunTarget& target, RunContext& run,
                   const std::string& device);
void FinishRunOutput(RunTarget& target, RunContext& run);

// A failure of the run's opening (a range without a day, a log that cannot
// be read) on a cleared screen, its line with the any-key prompt where the
// empty-log message has it (row 4, column 50).
void ShowRunFailure(Screen& s, const Status& failure);

}  // namespace tmx
