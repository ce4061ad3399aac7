#include "cli/batch_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_target.h"
#include "config/config_slots.h"
#include "config/run_context.h"
#include "detail/detail_run.h"
#include "engine/switch_on.h"
#include "files/file_guard.h"
#include "files/file_ops.h"
#include "files/safe_file.h"
#include "files/status.h"
#include "output/printer_note.h"
#include "output/report_output.h"
#include "report/report_run.h"
#include "ui/text.h"

namespace tmx {

namespace {

// What the run would refuse or fail to write to, found before it starts so
// that a bad --to writes nothing at all: the log or the configuration
// itself, a file or link another user could have put there, a link to no
// file, or a file that cannot be opened for appending. A FIFO is left to
// the run, which waits for its reader to the end.
Status PrinterFileUsable(const RunContext& run, const std::string& path) {
  OutputGuard guard;
  guard.keep = run.guard.keep;
  if (RefuseOutput(guard, path, "PRINTER OUTPUT"))
    return Failed(Failure::Output, guard.warnings.front());
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return {};
  // Made only to try, so only a file this call made is removed again: a
  // file another program makes meanwhile is left to the run.
  int failed = 0;
  std::string refused;
  bool made = false;
  const int fd = OpenPrinterFile(path, 0600, &failed, &refused, &made);
  if (fd < 0) {
    if (!refused.empty()) {
      return Failed(Failure::Output,
                    "PRINTER OUTPUT NOT WRITTEN: " + path + " " + refused);
    }
    ReportFailedOutput(guard, path, "PRINTER OUTPUT", failed);
    return Failed(Failure::Output, guard.warnings.back());
  }
  ::close(fd);
  if (made) RemoveName(path);
  return {};
}

// The HTML report may not replace the log or the configuration.
Status HtmlFileUsable(const std::string& htmlFile, const RunContext& run) {
  if (htmlFile.empty()) return {};
  OutputGuard guard;
  guard.keep = run.guard.keep;
  if (!RefuseOutput(guard, htmlFile, "HTML REPORT")) return {};
  return Failed(Failure::Output, guard.warnings.front());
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

// The device the printer text goes to: LPT1 or LPT2 by name, LPT1's
// channel on the file `to` names, or none at all.
std::string BatchDevice(ReportOutput& output, const std::string& to) {
  if (to.empty()) {
    output.printerFile.clear();
    return kNoPrinter;  // the HTML report alone: the printer text is dropped
  }
  if (to == "LPT1" || to == "LPT2") {
    output.printerFile.clear();
    return to;
  }
  output.printerFile = to;
  return "LPT1";
}

// What stops the run before it writes anything: the opening's failure (a
// range without a day, a log that cannot be read), an HTML file over the
// log or the configuration, and for the listings, which have nothing else
// to write, a printer file that would be refused or fail, or no search
// string at all. A printer file that fails the usage report costs only its
// printout, as in a run from the menu: the export and TMXUSE.DAT still come.
Status CheckBeforeRun(const RunTarget& target, BatchRun which,
                      const std::string& to, const std::string& device,
                      const RunContext& run) {
  if (!run.opened.ok()) return run.opened;
  if (which == BatchRun::Detail && !to.empty()) {
    const Status printer =
        PrinterFileUsable(run, PrinterPath(target.output, device));
    if (!printer.ok()) return printer;
  }
  const Status html = HtmlFileUsable(target.htmlFile, run);
  if (!html.ok() || which == BatchRun::Report || AnySearchString(target.cfg))
    return html;
  return Failed(
      Failure::Usage,
      "no detail search strings are set (slots 551-570): nothing to list");
}

void RunReportOrListings(RunTarget& target, BatchRun which, RunContext& run,
                         const std::string& device) {
  if (which == BatchRun::Detail) {
    DetailWithoutScreen(target, run, device);
    return;
  }
  // A report killed earlier (a timer's limit, say) may have left the
  // temporary files of the two files it replaces; a batch user may never
  // start the program, whose start clears them otherwise.
  RemoveLeftovers(kUsageFileName);
  RemoveLeftovers(run.settings.exportName);
  if (!target.htmlFile.empty()) RemoveLeftovers(target.htmlFile);
  ReportWithoutScreen(target, run, device);
}

// A printout lost without a line of its own (a safety net: the run says
// it itself).
Status LostPrintout(const ReportOutput& output, const std::string& to) {
  return Failed(Failure::Output,
                "PRINTER OUTPUT NOT WRITTEN: " + to +
                    (output.error != 0 ? ": " + ErrorText(output.error)
                                       : std::string(" could not be written")));
}

// A line the run's start already said (a note of a printer file that it
// left alone, found again when the printout is appended) is said once, and
// is not the run's failure.
void DropSaidAtStart(std::vector<Status>& failures,
                     const std::vector<std::string>& said) {
  std::erase_if(failures, [&said](const Status& failure) {
    return std::find(said.begin(), said.end(), failure.line) != said.end();
  });
}

}  // namespace

int RunBatch(BatchSetup& setup, BatchRun which, const std::string& to,
             std::string& messages) {
  // A printout a kill cut short is taken out of its file first, as the
  // program's start does; what was done is said but is not this run's
  // failure.
  const std::vector<std::string> said = FinishPrinterNotes(".");
  for (const std::string& line : said) messages += line + "\n";
  ReportOutput output;
  const std::string device = BatchDevice(output, to);
  if (which == BatchRun::Detail) SearchStringsAsTheFormStoresThem(setup.cfg);
  RunTarget target{nullptr,
                   output,
                   setup.cfg,
                   setup.htmlFile,
                   setup.files,
                   setup.scanThreads,
                   setup.scanChunkBytes};
  RunContext run;
  OpenRunContext(run, setup.cfg, setup.configName);
  std::vector<Status> failures;
  const Status before = CheckBeforeRun(target, which, to, device, run);
  if (before.ok()) {
    RunReportOrListings(target, which, run, device);
    failures = RunFailures(run);
    DropSaidAtStart(failures, said);
  } else {
    failures.push_back(before);
  }
  const bool lost = output.failed || output.error != 0;
  if (failures.empty() && lost) failures.push_back(LostPrintout(output, to));
  CloseReportOutput(output);
  for (const Status& failure : failures) messages += failure.line + "\n";
  return failures.empty() ? 0 : 1;
}

}  // namespace tmx
