// tmxreport: reports from the PC activity log, on an 80x25 terminal screen.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "app/scan_threads.h"
#include "shell/main_menu.h"
#include "ui/terminal_backend.h"

namespace {

// Whatever ends the program early puts the terminal back first, so the
// user's shell is never left raw on the alternate screen.
int Abort(tmx::TerminalBackend& terminal, const char* what) {
  terminal.Finish(tmx::Screen{}, false);
  std::fprintf(stderr, "tmxreport: stopped by an internal error: %s\n", what);
  return 70;
}

}  // namespace

int main(int argc, char** argv) {
  // A file that reaches the size limit fails its write, which is reported,
  // instead of ending the program in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);
  tmx::TerminalBackend terminal;
  if (!terminal.Start()) {
    std::fprintf(stderr,
                 "tmxreport: standard input and output must be a terminal "
                 "(run it in a terminal window of at least 80x25).\n");
    return 2;
  }
  try {
    tmx::App app;
    app.screen.backend = &terminal;
    app.configName = tmx::ConfigNameFromArgs(argc, argv);
    app.scanThreads = tmx::ScanThreadsOfProcess();
    tmx::RunProgram(app);
    // The closing page stays on the normal screen after the program has ended.
    terminal.Finish(app.screen, true);
  } catch (const std::bad_alloc&) {
    return Abort(terminal, "out of memory");
  } catch (const std::exception& e) {
    return Abort(terminal, e.what());
  } catch (...) {
    return Abort(terminal, "unknown exception");
  }
  return 0;
}
