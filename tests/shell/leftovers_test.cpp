// The start of the program clears what an interrupted earlier run left: its
// own temporary files (and only those no running instance holds) and a purge
// that was stopped half way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "purge/purge_run.h"
#include "shell/main_menu.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::Dump;
using test::HeadlessApp;
using test::ReadFile;
using test::WriteFile;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Configure() {
  std::string cfg = "T.LOG\r\n\r\n\r\n\r\n\r\n\r\nT.CSV\r\n";
  WriteFile("TMXREPT.CFG", cfg);
}

TEST(Leftovers, TheProgramsOwnTemporaryFilesGoAtStartAndOnlyThose) {
  HeadlessApp h;
  Configure();
  WriteFile("T.LOG", "9101010800\r\n");
  for (const char* name :
       {"TMXREPT.CFG.tmp-abc123", "TMXUSE.DAT.tmp-abc123", "T.CSV.tmp-abc123",
        "T.LOG.tmp-abc123", "T.LOG.purge-intent.tmp-abc123",
        "TMXREPT.CFG.tmp-HELD00", "TMXREPT.CFG.bak", "OTHER.tmp-abc123",
        "T.CSV.tmp-abc12"}) {
    WriteFile(name, "left\r\n");
  }
  // Another instance is writing this one right now.
  int held = ::open("TMXREPT.CFG.tmp-HELD00", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_FALSE(test::RunWithKeys(h, "", RunProgram));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"OTHER.tmp-abc123", "T.CSV.tmp-abc12",
                                      "T.LOG", "TMXREPT.CFG", "TMXREPT.CFG.bak",
                                      "TMXREPT.CFG.tmp-HELD00"}));
  ::close(held);
}

// A killed import of tmxlog leaves a full copy of the log named after its
// process; once that process is gone the copy goes at the next start.
TEST(Leftovers, CopiesOfTheLogThatKilledImportsLeftGoAtStart) {
  HeadlessApp h;
  Configure();
  WriteFile("T.LOG", "9101010800\r\n");
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string gone = "T.LOG.merge-" + std::to_string(dead);
  const std::string running = "T.LOG.merge-" + std::to_string(::getpid());
  WriteFile(gone, "9101010800\r\n");
  WriteFile(running, "9101010800\r\n");
  EXPECT_FALSE(test::RunWithKeys(h, "", RunProgram));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"T.LOG", running, "TMXREPT.CFG"}));
}

int renames = 0;
int StopAtTheLogsRename(const char* from, const char* to) {
  // The first renames put the intent (before and after the files are made),
  // the note beside the purge file and the intent of the finished copy in
  // place; the fifth would replace the log.
  if (++renames == 5) ::_exit(9);
  return std::rename(from, to);
}

TEST(Leftovers, APurgeStoppedHalfWayIsUndoneAtStart) {
  HeadlessApp h;
  Configure();
  const std::string log = "9012300800\r\n9101010800\r\n";
  WriteFile("T.LOG", log);
  pid_t pid = ::fork();
  if (pid == 0) {
    PurgeRequest r;
    r.logName = "T.LOG";
    r.purgeName = "OLD.LOG";
    r.cutoff = 910101;
    PurgeFileOps ops;
    ops.files.rename = StopAtTheLogsRename;
    Screen s;
    RunPurge(s, r, ops);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  ASSERT_TRUE(fs::exists("TEMP.DAT"));
  ASSERT_EQ(ReadFile("OLD.LOG"),
            "9012300800\r\n");  // both files hold the line now

  EXPECT_FALSE(test::RunWithKeys(h, "", RunProgram));
  EXPECT_EQ(
      RowText(h.app.screen, 11, 1, 66),
      "AN INTERRUPTED PURGE OF T.LOG WAS UNDONE: THE LOG WAS NOT CHANGED.")
      << Dump(h.app.screen);
  EXPECT_EQ(ReadFile("T.LOG"), log);
  EXPECT_EQ(Names(), (std::vector<std::string>{"T.LOG", "TMXREPT.CFG"}));
}

}  // namespace
}  // namespace tmx
