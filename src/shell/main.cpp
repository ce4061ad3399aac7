// tmxreport: reports from the PC activity log, on an 80x25 terminal screen,
// or without a terminal when an option chooses one of the command-line modes.
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/options.h"
#include "shell/main_menu.h"
#include "ui/terminal_backend.h"

int main(int argc, char** argv) {
  const tmx::CliOptions options = tmx::ParseCommandLine(argc, argv);
  if (options.mode != tmx::CliMode::Interactive || !options.error.empty()) {
    std::string out;
    std::string err;
    const int status = tmx::RunCommandLine(options, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
  }
  tmx::TerminalBackend terminal;
  if (!terminal.Start()) {
    std::fprintf(stderr,
                 "tmxreport: standard input and output must be a terminal "
                 "(run it in a terminal window of at least 80x25).\n");
    return 2;
  }
  tmx::App app;
  app.screen.backend = &terminal;
  app.configName = options.configName;
  tmx::RunProgram(app);
  // The closing page stays on the normal screen after the program has ended.
  terminal.Finish(app.screen, true);
  return 0;
}
