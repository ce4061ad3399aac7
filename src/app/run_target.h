// What a report or a listing runs on, whether it was started from the menu
// or from the command line: the output channel, the configuration, how the
// files are written and how many threads read the log. From the menu it is
// the program's App (TargetOf); a command-line run makes one of its own and
// no screen at all.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "files/file_ops.h"
#include "output/report_output.h"
#include "ui/screen.h"

namespace tmx {

struct App;

struct RunTarget {
  // The program's screen; null in a run without a terminal, whose output is
  // then never the screen and which looks for no key.
  Screen* screen = nullptr;
  ReportOutput& output;
  const CfgSlots& cfg;
  // The HTML report a usage report also writes; empty: none.
  const std::string& htmlFile;
  FileOps files{};
  int scanThreads = 1;
  // Bytes one reading thread takes at a time; 0 for the usual size.
  long long scanChunkBytes = 0;
};

// The App's own target: its screen, output, configuration and threads.
RunTarget TargetOf(App& app);

// A line, or part of one, to the run's output: console text on the screen,
// the printer's bytes otherwise.
void TargetLine(RunTarget& t, std::string_view line);
void TargetPart(RunTarget& t, std::string_view text);

// A key pressed meanwhile (0 for none, and always 0 without a screen).
int TargetPollKey(RunTarget& t);

}  // namespace tmx
