// tmxreport: reports from the PC activity log, on an 80x25 terminal screen.
#include <cstdio>

#include "app/scan_threads.h"
#include "shell/main_menu.h"
#include "ui/terminal_backend.h"

int main(int argc, char** argv) {
  tmx::TerminalBackend terminal;
  if (!terminal.Start()) {
    std::fprintf(stderr,
                 "tmxreport: standard input and output must be a terminal "
                 "(run it in a terminal window of at least 80x25).\n");
    return 2;
  }
  tmx::App app;
  app.screen.backend = &terminal;
  app.configName = tmx::ConfigNameFromArgs(argc, argv);
  app.scanThreads = tmx::ScanThreadsOfProcess();
  tmx::RunProgram(app);
  // The closing page stays on the normal screen after the program has ended.
  terminal.Finish(app.screen, true);
  return 0;
}
