#include "cli/batch_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "config/config_slots.h"
#include "config/report_settings.h"
#include "detail/detail_run.h"
#include "files/file_guard.h"
#include "files/file_ops.h"
#include "files/one_line.h"
#include "files/safe_file.h"
#include "output/printer_note.h"
#include "output/report_output.h"
#include "report/report_run.h"
#include "engine/switch_on.h"
#include "ui/screen.h"
#include "ui/screen_backend.h"
#include "ui/text.h"

namespace tmx {

namespace {

// A screen without a terminal: no key is ever waiting, and a wait for a key
// (which a run to a printer makes only after a message) takes the console
// lines printed since the screen was cleared as the message and goes on.
class QuietBackend : public ScreenBackend {
 public:
  int ReadKey(const Screen& s, bool wait) override {
    if (!wait) return 0;
    std::string_view text = s.consoleText;
    // Waiting again on the same screen: only what was printed since counts.
    if (text.substr(0, taken_.size()) == taken_) {
      text.remove_prefix(taken_.size());
    }
    taken_ = s.consoleText;
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (line.find_first_not_of(" \r") != std::string_view::npos)
        lines.emplace_back(line);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    return KeyEnter;
  }
  void Beep() override {}
  std::int64_t Ticks() override { return 0; }

  std::vector<std::string> lines;

 private:
  std::string taken_;
};

// What the run would refuse or fail to write to, found before it starts so
// that a bad --to writes nothing at all: the log or the configuration
// itself, a file or link another user could have put there, a link to no
// file, or a file that cannot be opened for appending. A FIFO is left to
// the run, which waits for its reader to the end.
bool PrinterFileUsable(const App& app, const std::string& path,
                       std::string& error) {
  OutputGuard guard;
  guard.keep = {LogFileName(app.cfg[kLogNameSlot]),
                ConfigFileName(app.configName)};
  if (RefuseOutput(guard, path, "PRINTER OUTPUT")) {
    error = guard.warnings.front();
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
  // Made only to try, so only a file this call made is removed again: a
  // file another program makes meanwhile is left to the run.
  int failed = 0;
  std::string refused;
  bool made = false;
  const int fd = OpenPrinterFile(path, 0600, &failed, &refused, &made);
  if (fd < 0) {
    if (refused.empty()) {
      ReportFailedOutput(guard, path, "PRINTER OUTPUT", failed);
      error = guard.warnings.back();
    } else {
      error = "PRINTER OUTPUT NOT WRITTEN: " + path + " " + refused;
    }
    return false;
  }
  ::close(fd);
  if (made) RemoveName(path);
  return true;
}

// The HTML report may not replace the log or the configuration.
bool HtmlFileUsable(const App& app, std::string& error) {
  if (app.htmlFile.empty()) return true;
  OutputGuard guard;
  guard.keep = {LogFileName(app.cfg[kLogNameSlot]),
                ConfigFileName(app.configName)};
  if (!RefuseOutput(guard, app.htmlFile, "HTML REPORT")) return true;
  error = guard.warnings.front();
  return false;
}

// A log that is there but not a regular file (a FIFO, a device, a
// directory) could hold the run up or read without end; it is refused.
bool LogUsable(const App& app, std::string& error) {
  const std::string log = LogFileName(app.cfg[kLogNameSlot]);
  struct stat st {};
  if (log.empty() || ::stat(log.c_str(), &st) != 0 || S_ISREG(st.st_mode))
    return true;
  error = "log " + log + ": not a regular file";
  return false;
}

// The search strings as the DETAIL form leaves them: each cut to its field
// of 20 characters, trailing blanks removed, so a hand-made longer string
// lists what the interactive run lists (the file is not written).
void SearchStringsAsTheFormStoresThem(CfgSlots& cfg) {
  constexpr std::size_t kFieldWidth = 20;
  for (int k = 1; k <= kSearchStrings; ++k) {
    std::string& text = cfg[SearchSlot(k)];
    if (text.size() > kFieldWidth)
      text = WithoutTrailingBlanks(FitTo(text, kFieldWidth));
  }
}

bool AnySearchString(const CfgSlots& cfg) {
  for (int k = 1; k <= kSearchStrings; ++k) {
    if (cfg[SearchSlot(k)].find_first_not_of(' ') != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

int RunBatch(App& app, BatchRun which, const std::string& to,
             std::string& messages) {
  // A printout a kill cut short is taken out of its file first, as the
  // program's start does; what was done is said but is not this run's
  // failure.
  const std::vector<std::string> finished = FinishPrinterNotes(".");
  QuietBackend quiet;
  app.screen.backend = &quiet;
  app.screen.keepConsoleText = true;
  std::string device = "LPT1";
  if (to.empty()) {
    device = kNoPrinter;  // the HTML report alone: the printer text is dropped
    app.output.printerFile.clear();
  } else if (to == "LPT1" || to == "LPT2") {
    device = to;
    app.output.printerFile.clear();
  } else {
    app.output.printerFile = to;
  }
  if (which == BatchRun::Detail) SearchStringsAsTheFormStoresThem(app.cfg);
  std::string error = TakeReportSettings(app.cfg).dateProblem;
  // What the run would refuse only after opening its printer file is
  // refused before anything is written. A printer file that is refused or
  // fails stops only the listings, which have nothing else to write: the
  // usage report still writes its export and TMXUSE.DAT, as a run from the
  // menu does, and says that the printer failed.
  if (!error.empty() || !LogUsable(app, error) ||
      (which == BatchRun::Detail && !to.empty() &&
       !PrinterFileUsable(app, PrinterPath(app.output, device), error)) ||
      !HtmlFileUsable(app, error)) {
    quiet.lines.push_back(error);
  } else if (which == BatchRun::Report) {
    // A report killed earlier (a timer's limit, say) may have left the
    // temporary files of the two files it replaces; a batch user may never
    // start the program, whose start clears them otherwise.
    RemoveLeftovers(kUsageFileName);
    RemoveLeftovers(TakeReportSettings(app.cfg).exportName);
    if (!app.htmlFile.empty()) RemoveLeftovers(app.htmlFile);
    ReportRunOn(app, device);
  } else if (AnySearchString(app.cfg)) {
    DetailRunOn(app, device);
  } else {
    quiet.lines.push_back(
        "no detail search strings are set (slots 551-570): nothing to list");
  }
  const bool lost = app.output.failed || app.output.error != 0;
  CloseReportOutput(app.output);
  app.screen.backend = nullptr;
  app.screen.keepConsoleText = false;
  for (const std::string& line : quiet.lines)
    messages += OneLine(line) + "\n";
  if (quiet.lines.empty() && lost) {  // a safety net: the run says it itself
    messages += "PRINTER OUTPUT NOT WRITTEN: " + OneLine(to) +
                (app.output.error != 0 ? ": " + ErrorText(app.output.error)
                                       : std::string(" could not be written")) +
                "\n";
  }
  const int status = messages.empty() ? 0 : 1;
  std::string said;
  for (const std::string& line : finished) said += line + "\n";
  messages.insert(0, said);
  return status;
}

}  // namespace tmx
