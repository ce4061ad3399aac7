/*
 * Turns the parsed options into one run of a mode and its exit status. Option errors, help,
 * version and the creation of a configuration are settled first, without loading one. The other
 * modes share the configuration loaded into `setup`, gather their listing in `shown` and their
 * messages in `messages`, and meet again at the end, where both are passed on whatever the status.
 */
#include "cli/command_line.h"

#include <ctime>
#include <string>
#include <vector>

#include "app/scan_threads.h"
#include "cli/batch_run.h"
#include "cli/check.h"
#include "cli/explain.h"
#include "cli/init_config.h"
#include "cli/uncategorised.h"
#include "config/cli_config.h"
#include "files/one_line.h"
#include "logdata/cp437.h"

namespace tmx {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Splits before OneLine sees the text, so each message keeps its own prefix: "a\nb\n" gives two
// lines, and empty text gives none.
void Prefixed(const std::string& lines, std::string& err) {
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = lines.find('\n', i);
    if (end == std::string::npos) end = lines.size();
    err += "tmxreport: " + OneLine(lines.substr(i, end - i)) + "\n";
    i = end + 1;
  }
}

// Texts typed in a UTF-8 terminal, in the code page the log is in.
std::vector<std::string> InCodePage(const std::vector<std::string>& texts) {
  std::vector<std::string> converted;
  for (const std::string& t : texts) converted.push_back(Utf8TextToCp437(t));
  return converted;
}

// The year of the local date, four digits.
int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 125 is 2025.
  return local.tm_year + 1900;
}

}  // namespace

int RunCommandLine(const CliOptions& o, std::string& out, std::string& err) {
  if (!o.error.empty()) {
    err += "tmxreport: " + OneLine(o.error) + " (see tmxreport --help)\n";
    return kUsage;
  }
  switch (o.mode) {
    case CliMode::Help: out += UsageText(); return kDone;
    case CliMode::Version: out += VersionText(); return kDone;
    case CliMode::Interactive:
      err += "tmxreport: the full-screen program needs a terminal\n";
      return kUsage;
    case CliMode::Init: {
      std::string error;
      const int status = InitConfig(o.configName, ThisYear(), out, error);
      if (!error.empty()) err += "tmxreport: " + OneLine(error) + "\n";
      return status;
    }
    default: break;
  }
  BatchSetup setup;
  setup.configName = o.configName;
  setup.htmlFile = o.html;
  setup.scanThreads = ScanThreadsOfProcess();
  const Status config = LoadCliConfig(o.configName, setup.cfg);
  if (!config.ok()) {
    err += "tmxreport: " + config.line + "\n";
    return kFailed;
  }
  std::string messages;
  std::string shown;  // code page 437, as the screen holds it
  int status = kDone;
  switch (o.mode) {
    case CliMode::Explain:
      // With no texts given the converted list is empty too, and Explain then lists the top
      // commands of the log.
      status = Explain(setup.cfg, o.utf8 ? InCodePage(o.texts) : o.texts, shown,
                       messages);
      break;
    case CliMode::Uncategorised:
      status = Uncategorised(setup.cfg, o.top, shown, messages);
      break;
    case CliMode::Check:
      // The count of problems is not used as the status: 2 would read as a usage error, and 256
      // would reach the shell as 0, since it keeps only the low eight bits.
      status = CheckConfiguration(setup.cfg, shown) > 0 ? kFailed : kDone;
      break;
    case CliMode::Report:
      status = RunBatch(setup, BatchRun::Report, o.to, messages);
      break;
    case CliMode::Detail:
      status = RunBatch(setup, BatchRun::Detail, o.to, messages);
      break;
    default: break;
  }
  // A UTF-8 terminal is shown the log's and the configuration's characters
  // as the screen shows them.
  out += o.utf8 ? Cp437LinesToUtf8(shown) : shown;
  // Not tied to a failure: RunBatch can return 0 and still have lines about printouts that were
  // cut short.
  Prefixed(messages, err);
  return status;
}

}  // namespace tmx
