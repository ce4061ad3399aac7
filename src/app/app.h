// The process-wide state of one run of the program, owned by main and passed
// by reference to every screen, so each screen also runs headless in a test.
#pragma once

#include <string>
#include <vector>

#include "config/config_store.h"
#include "app/purge_memory.h"
#include "files/file_ops.h"
#include "output/report_output.h"
#include "ui/menu_screen.h"
#include "ui/screen.h"

namespace tmx {

struct App {
  Screen screen;
  MenuScreen menu;
  std::string configName = "TMXREPT";
  CfgSlots cfg;
  // The slots as this run last read or wrote them in the file: a slot whose
  // text differs from it is one this run changed, and only those are saved,
  // so another window's changes to the others stay.
  CfgSlots cfgInFile;
  // Slots another window had changed that a save of this run changed too
  // and so replaced; the closing page names them.
  std::vector<int> replacedSlots;
  // Why the configuration file could not be read at start ("" when it was
  // read or did not exist); such a run never saves over it.
  std::string configProblem;
  // Why the last save of the configuration failed; "" while every save of
  // the run succeeded.
  std::string settingsNotSaved;
  // Every file the program writes goes through these, so tests can fail them.
  FileOps files;
  // The HTML report every usage report also writes (tmxreport --html);
  // empty: none.
  std::string htmlFile;
  // The report channel stays open from one report to the next.
  ReportOutput output;
  PurgeMemory purge;
  // Threads that read the log in a report (main sets every processor, or
  // TMX_THREADS); 1 reads it in one thread.
  int scanThreads = 1;
  // Bytes one reading thread takes at a time; 0 for the usual size (tests
  // use tiny ones to put chunk edges everywhere).
  long long scanChunkBytes = 0;
};

}  // namespace tmx
