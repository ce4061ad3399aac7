#include "cli/command_line.h"

#include <ctime>

#include "app/app.h"
#include "app/scan_threads.h"
#include "cli/batch_run.h"
#include "cli/check.h"
#include "cli/cli_config.h"
#include "cli/explain.h"
#include "cli/init_config.h"
#include "cli/uncategorised.h"

namespace tmx {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Prefixed(const std::string& lines, std::string& err) {
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = lines.find('\n', i);
    if (end == std::string::npos) end = lines.size();
    err += "tmxreport: " + lines.substr(i, end - i) + "\n";
    i = end + 1;
  }
}

// The year of the local date, four digits.
int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

int RunCommandLine(const CliOptions& o, std::string& out, std::string& err) {
  if (!o.error.empty()) {
    err += "tmxreport: " + o.error + " (see tmxreport --help)\n";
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
      if (!error.empty()) err += "tmxreport: " + error + "\n";
      return status;
    }
    default: break;
  }
  App app;
  app.configName = o.configName;
  app.htmlFile = o.html;
  app.scanThreads = ScanThreadsOfProcess();
  std::string error;
  if (!LoadCliConfig(o.configName, app.cfg, error)) {
    err += "tmxreport: " + error + "\n";
    return kFailed;
  }
  std::string messages;
  int status = kDone;
  switch (o.mode) {
    case CliMode::Explain:
      status = Explain(app.cfg, o.texts, out, messages);
      break;
    case CliMode::Uncategorised:
      status = Uncategorised(app.cfg, o.top, out, messages);
      break;
    case CliMode::Check:
      status = CheckConfiguration(app.cfg, out) > 0 ? kFailed : kDone;
      break;
    case CliMode::Report:
      status = RunBatch(app, BatchRun::Report, o.to, messages);
      break;
    case CliMode::Detail:
      status = RunBatch(app, BatchRun::Detail, o.to, messages);
      break;
    default: break;
  }
  Prefixed(messages, err);
  return status;
}

}  // namespace tmx
