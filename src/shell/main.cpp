// tmxreport: reports from the PC activity log, on an 80x25 terminal screen,
// or without a terminal when an option chooses one of the command-line modes.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "app/scan_threads.h"
#include "cli/command_line.h"
#include "cli/options.h"
#include "shell/main_menu.h"
#include "ui/terminal_backend.h"
#include "ui/terminal_env.h"

namespace {

// Whatever ends the program early puts the terminal back first, so the
// user's shell is never left raw on the alternate screen.
int Abort(tmx::TerminalBackend& terminal, const char* what) {
  terminal.Finish(tmx::Screen{}, false);
  std::fprintf(stderr, "tmxreport: stopped by an internal error: %s\n", what);
  return 70;
}

// A mode without a terminal: what it prints, then its messages.
int CommandLine(const tmx::CliOptions& options) {
  try {
    std::string out;
    std::string err;
    const int status = tmx::RunCommandLine(options, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "tmxreport: stopped by an internal error: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tmxreport: stopped by an internal error: %s\n",
                 e.what());
  } catch (...) {
    std::fprintf(
        stderr, "tmxreport: stopped by an internal error: unknown exception\n");
  }
  return 70;
}

// Why the screen cannot start, in one line: no terminal at all, or a
// terminal whose TERM names a type that cannot move the cursor.
std::string NoTerminalText() {
  const char* term = std::getenv("TERM");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
      tmx::TerminalTypeUsable(term)) {
    return "tmxreport: standard input and output must be a terminal "
           "(run it in a terminal window of at least 80x25).\n";
  }
  const std::string what =
      term == nullptr || *term == '\0'
          ? std::string("TERM is not set, so the screen cannot be drawn")
          : "TERM=" + std::string(term) +
                " names a terminal that cannot draw the screen";
  return "tmxreport: " + what +
         ": set TERM to your terminal's type (xterm-256color, say), or use "
         "an option (tmxreport --help).\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A file that reaches the size limit fails its write, which is reported,
  // instead of ending the program in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);
  tmx::CliOptions options = tmx::ParseCommandLine(argc, argv);
  if (options.mode != tmx::CliMode::Interactive || !options.error.empty()) {
    // What a UTF-8 terminal shows as the screen shows it.
    options.utf8 = !tmx::StyleFor(nullptr, tmx::EnvironmentCodeset()).ascii;
    return CommandLine(options);
  }
  tmx::TerminalBackend terminal;
  if (!terminal.Start()) {
    std::fputs(NoTerminalText().c_str(), stderr);
    return 2;
  }
  try {
    tmx::App app;
    app.screen.backend = &terminal;
    app.configName = options.configName;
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
