// A whole session: a random configuration and log in a scratch directory,
// then the real program (title, main menu, every feature) on a backend that
// types keys from the fuzzer's bytes, biased to the screen on show. Checked
// before every key and at the end: the configuration file is the one the
// session started with or has exactly 650 lines; a purge moves every line of
// the old log, normalised and in order, into the purge file or the new log
// and loses none; no file appears but the ones the configuration and the
// keys named; the session ends within its key budget.
#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/session_world.h"
#include "shell/main_menu.h"
#include "ui/screen_backend.h"

using namespace tmx;
using tmx::fuzz::Require;

namespace {

constexpr int kMaxKeys = 600;
constexpr long kMaxPolls = 2'000'000;

std::string Trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// A typed file name as the scratch directory holds it: HOME is that
// directory, so "~/x" is the file x there.
std::string InScratch(const std::string& typed) {
  std::string n =
      typed.substr(0, typed.find('\0'));  // the name the system sees
  if (n.rfind("~/", 0) == 0) n.erase(0, 2);
  return n;
}

// True when `old` is an interleaving of `a` and `b`, each kept in order.
bool Interleaves(const std::vector<std::string>& old,
                 const std::vector<std::string>& a,
                 const std::vector<std::string>& b) {
  if (a.size() + b.size() != old.size()) return false;
  // can[j]: the first i + j old lines are a[0..i) and b[0..j) interleaved.
  std::vector<char> can(b.size() + 1, 0);
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 && j == 0) {
        can[0] = 1;
        continue;
      }
      const std::string& line = old[i + j - 1];
      const bool fromA = i > 0 && can[j] && a[i - 1] == line;
      const bool fromB = j > 0 && can[j - 1] && b[j - 1] == line;
      can[j] = fromA || fromB;
    }
  }
  return can[b.size()] != 0;
}

struct Snapshot {
  std::string logName;
  std::map<std::string, std::string> files;
};

class SessionBackend : public ScreenBackend {
 public:
  SessionBackend(fuzz::FuzzInput& in, const App& app, const fuzz::World& world,
                 const fuzz::ScratchDir& dir)
      : in_(in), app_(app), world_(world), dir_(dir) {
    named_ = {fuzz::kSessionConfigFile, "TMXUSE.DAT", "LPT1", "LPT2",
              "TEMP.DAT"};
    named_.insert(world.logName.substr(0, world.logName.find('\0')));
  }

  int ReadKey(const Screen& screen, bool wait) override {
    if (!wait) {
      Require(++polls_ < kMaxPolls, "a run polls for ever");
      if (escAfter_ > 0 && --escAfter_ == 0) return KeyEsc;
      return 0;
    }
    Check(fuzz::TitleOf(screen));
    if (++keys_ > kMaxKeys || (in_.Empty() && queued_.empty()))
      throw ScriptEnded{};
    if (in_.Below(16) == 0)
      escAfter_ = 1 + in_.Byte() * 4;  // Esc in the next long run
    return fuzz::SessionKey(in_, fuzz::TitleOf(screen), queued_);
  }
  void Beep() override {}
  std::int64_t Ticks() override { return polls_ / 64; }

  // Also run once the session is over.
  void Check(const std::string& title) {
    CheckConfig();
    for (const std::string& n :
         {app_.cfg[1], app_.cfg[7], Trimmed(app_.purge.file)}) {
      named_.insert(InScratch(n));
    }
    const bool onPurge = title.rfind(" PURGE ", 0) == 0;
    if (purgeAsked_ && !onPurge) CheckPurge();
    purgeAsked_ = onPurge;
    if (onPurge) TakeSnapshot();
    for (const std::string& f : dir_.Files()) {
      Require(named_.count(f) != 0, "a file nobody named: " + f);
    }
  }

 private:
  // Looked at again only when the file has changed since the last look.
  void CheckConfig() {
    struct stat st {};
    if (::stat(fuzz::kSessionConfigFile, &st) != 0) {
      Require(!world_.configFile, "the configuration file went away");
      return;
    }
    const std::array<std::int64_t, 4> seen = {
        static_cast<std::int64_t>(st.st_ino), st.st_size, st.st_mtim.tv_sec,
        st.st_mtim.tv_nsec};
    if (seen == configSeen_) return;
    configSeen_ = seen;
    const std::string text = fuzz::ReadWholeFile(fuzz::kSessionConfigFile);
    if (world_.configFile && text == world_.configText) return;
    bool crlf = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') crlf = crlf && i > 0 && text[i - 1] == '\r';
    }
    Require(crlf && std::count(text.begin(), text.end(), '\n') == 650 &&
                std::count(text.begin(), text.end(), '\r') == 650 &&
                text.back() == '\n',
            "the configuration file is not 650 lines");
  }

  void TakeSnapshot() {
    before_ = Snapshot{InScratch(app_.cfg[1]), {}};
    for (const std::string& f : dir_.Files())
      before_.files[f] = fuzz::ReadWholeFile(f);
  }

  // After the purge prompts: the log and the purge file against the
  // snapshot taken on the prompt.
  void CheckPurge() const {
    const std::string& log = before_.logName;
    const std::string purgeName = InScratch(Trimmed(app_.purge.file));
    if (log.empty() || purgeName.empty() || purgeName == log) return;
    const auto oldLog = before_.files.find(log);
    if (oldLog == before_.files.end()) return;  // nothing to lose
    bool exists = false;
    const std::string newLog = fuzz::ReadWholeFile(log, &exists);
    Require(exists, "the purge removed the log " + log);
    const auto oldPurge = before_.files.find(purgeName);
    const std::string before =
        oldPurge == before_.files.end() ? "" : oldPurge->second;
    const std::string after = fuzz::ReadWholeFile(purgeName);
    if (newLog == oldLog->second) {
      Require(after == before,
              "the log is unchanged but " + purgeName + " changed");
      return;
    }
    Require(after.compare(0, before.size(), before) == 0,
            "the purge file lost what it held before");
    Require(Interleaves(fuzz::NormalisedLines(oldLog->second),
                        fuzz::NormalisedLines(after.substr(before.size())),
                        fuzz::NormalisedLines(newLog)),
            "purge file + new log are not the old log's lines");
  }

  fuzz::FuzzInput& in_;
  const App& app_;
  const fuzz::World& world_;
  const fuzz::ScratchDir& dir_;
  std::set<std::string> named_;
  std::vector<int> queued_;
  int keys_ = 0;
  long polls_ = 0;
  int escAfter_ = 0;
  bool purgeAsked_ = false;
  Snapshot before_;
  std::array<std::int64_t, 4> configSeen_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const fuzz::World world = fuzz::MakeWorld(in);
  fuzz::ScratchDir dir;
  // "~/" and an empty LOG FILE (tmxlog's log under HOME) stay in the scratch
  // directory.
  ::setenv("HOME", dir.path().c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  if (world.configFile)
    fuzz::WriteWholeFile(fuzz::kSessionConfigFile, world.configText);
  if (!world.logName.empty())
    fuzz::WriteWholeFile(world.logName, world.logText);
  {
    App app;
    app.configName = fuzz::kSessionConfig;
    SessionBackend backend(in, app, world, dir);
    app.screen.backend = &backend;
    try {
      RunProgram(app);
    } catch (const ScriptEnded&) {
    }
    backend.Check("");
  }
  // With the App gone every output is closed: still nothing unnamed.
  const std::vector<std::string> files = dir.Files();
  Require(std::none_of(files.begin(), files.end(),
                       [](const std::string& f) {
                         return f.find(".tmp-") != std::string::npos;
                       }),
          "a temporary file was left behind");
  return 0;
}
