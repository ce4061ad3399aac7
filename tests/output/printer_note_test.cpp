// A printout lands whole or not at all: what an append interrupted by a kill
// left is cut back at the next start, and only then; a printout still being
// appended, or a note someone else could have written, is left alone.
#include "output/printer_note.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/report_output.h"
#include "support/test_support.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

constexpr const char* kEarlier = "EARLIER\r\n";

// An append to LPT1 that was begun and never ended, as a kill leaves it:
// the note written under the lock, part of a printout after it.
void InterruptedAppend(const std::string& path, const std::string& torn) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(BeginPrintout(fd, path, 0));
  ASSERT_EQ(::write(fd, torn.data(), torn.size()),
            static_cast<ssize_t>(torn.size()));
  ::close(fd);  // the lock goes with the process; the note stays
}

TEST(PrinterNote, AnInterruptedAppendIsCutBackAtTheNextStart) {
  struct Case {
    const char* what;
    void (*after)();  // what happened to the file since the kill
    const char* left;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"torn", [] {}, kEarlier,
       "AN INTERRUPTED PRINTOUT WAS TAKEN OUT OF LPT1."},
      {"nothing appended yet", [] { ::truncate("LPT1", 9); }, kEarlier, ""},
      {"cut by hand since", [] { ::truncate("LPT1", 0); }, "", ""},
      {"replaced since",
       [] {
         fs::remove("LPT1");
         WriteFile("LPT1", "NEW FILE, TORN\r\n");
       },
       "NEW FILE, TORN\r\n", ""},
      {"removed since", [] { fs::remove("LPT1"); }, nullptr, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    WriteFile("LPT1", kEarlier);
    InterruptedAppend("LPT1", "          TOTAL DAYS IN US");
    c.after();
    EXPECT_EQ(FinishPrinterNotes("."), c.said[0]
                                           ? std::vector<std::string>{c.said}
                                           : std::vector<std::string>{})
        << c.what;
    if (c.left != nullptr) {
      EXPECT_EQ(ReadFile("LPT1"), c.left) << c.what;
    }
    EXPECT_FALSE(fs::exists("LPT1.print-pending")) << c.what;
    EXPECT_EQ(FinishPrinterNotes("."), std::vector<std::string>{}) << c.what;
  }
}

TEST(PrinterNote, AnAppendStillRunningOrAnUntrustedNoteIsLeftAlone) {
  test::TempDir dir;
  WriteFile("LPT2", kEarlier);
  int fd = ::open("LPT2", O_WRONLY | O_APPEND);
  ASSERT_TRUE(BeginPrintout(fd, "LPT2", 0));
  ASSERT_EQ(::write(fd, "HALF", 4), 4);
  // Another instance still appending holds the lock: its note is its own.
  EXPECT_EQ(FinishPrinterNote("LPT2"), "");
  EXPECT_EQ(ReadFile("LPT2"), std::string(kEarlier) + "HALF");
  ASSERT_TRUE(EndPrintout(fd, "LPT2"));
  ::close(fd);
  EXPECT_FALSE(fs::exists("LPT2.print-pending"));
  EXPECT_EQ(FinishPrinterNote("LPT2"), "");
  EXPECT_EQ(ReadFile("LPT2"), std::string(kEarlier) + "HALF");

  // A note others may write, or a link, is not acted on.
  InterruptedAppend("LPT2", "TORN");
  ASSERT_EQ(::chmod("LPT2.print-pending", 0622), 0);
  EXPECT_EQ(FinishPrinterNote("LPT2"),
            "FILE LPT2.print-pending MAY BE WRITTEN BY OTHERS: LEFT ALONE.");
  fs::rename("LPT2.print-pending", "ELSEWHERE");
  fs::create_symlink("ELSEWHERE", "LPT2.print-pending");
  EXPECT_EQ(FinishPrinterNote("LPT2"),
            "FILE LPT2.print-pending IS A LINK: LEFT ALONE.");
  EXPECT_EQ(ReadFile("LPT2"), std::string(kEarlier) + "HALFTORN");
}

// The printer name may be a link: the note marks the file it leads to.
TEST(PrinterNote, APrinterLinkIsCutBackInTheFileItLeadsTo) {
  test::TempDir dir;
  fs::create_directory("spool");
  WriteFile("spool/out.txt", kEarlier);
  fs::create_symlink("spool/out.txt", "LPT1");
  InterruptedAppend("LPT1", "TORN");
  EXPECT_EQ(FinishPrinterNotes("."),
            std::vector<std::string>{
                "AN INTERRUPTED PRINTOUT WAS TAKEN OUT OF LPT1."});
  EXPECT_EQ(ReadFile("spool/out.txt"), kEarlier);
  EXPECT_TRUE(fs::is_symlink("LPT1"));
}

// The file operations of a child, counted; the one numbered gKillAt kills
// it, as a SIGKILL at that moment of an append would.
long gCalls = 0;
long gKillAt = -1;
void Count() {
  if (gCalls++ == gKillAt) ::raise(SIGKILL);
}
ssize_t CountedWrite(int fd, const void* data, std::size_t n) {
  Count();
  return ::write(fd, data, std::min<std::size_t>(n, 64 * 1024));
}
int CountedFsync(int fd) {
  Count();
  return ::fsync(fd);
}
int CountedRename(const char* from, const char* to) {
  Count();
  return std::rename(from, to);
}
int CountedUnlink(const char* path) {
  Count();
  return ::unlink(path);
}

// A printout of 1.7 megabytes appended by a child killed at each file
// operation in turn (the note's, every write of the printout, the sync, the
// note's removal): once the next start has finished the notes, the file
// holds the earlier text alone; the child that is not killed leaves it and
// the whole printout.
TEST(PrinterNote, AKillAtAnyMomentOfAnAppendLeavesAllOfItOrNone) {
  test::TempDir dir;
  std::string whole;
  for (int k = 0; k < 40000; ++k) {
    whole +=
        "03-01-91  08:10  00:01:00  WP REPORT" + std::to_string(k) + "\r\n";
  }
  int torn = 0;
  for (long killAt = 0;; ++killAt) {
    WriteFile("LPT1", kEarlier);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      gKillAt = killAt;
      Screen s;
      ReportOutput out;
      out.ops =
          FileOps{CountedWrite, CountedFsync, CountedRename, CountedUnlink};
      OpenReportOutput(out, "LPT1");
      for (std::size_t at = 0; at < whole.size(); at += 4096) {
        SendPart(s, out, std::string_view(whole).substr(at, 4096));
      }
      FlushReportOutput(out);
      ::_exit(out.failed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::size_t killed = ReadFile("LPT1").size();
    torn += killed != 9 && killed != 9 + whole.size();
    FinishPrinterNotes(".");
    EXPECT_FALSE(fs::exists("LPT1.print-pending")) << "kill at " << killAt;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(ReadFile("LPT1"), kEarlier) << "kill at " << killAt;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("LPT1"), kEarlier + whole);
    // The note's write, sync and rename, every write of the printout, its
    // sync and the note's removal were each killed once.
    EXPECT_GE(killAt, static_cast<long>(whole.size() / (64 * 1024)) + 5);
    break;
  }
  EXPECT_GT(torn, 0);  // kills inside the writes left it torn till the start
}

// However long the printout, only a bounded part of it is held in memory;
// the rest waits in an unnamed file in $TMPDIR, and the printer file gets
// nothing before the end.
TEST(PrinterNote, AHeldPrintoutStaysSmallInMemoryAndWaitsInTmpdir) {
  test::TempDir dir;
  fs::create_directory("scratch");
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved ? saved : "";
  const std::string scratch = (fs::current_path() / "scratch").string();
  ::setenv("TMPDIR", scratch.c_str(), 1);
  WriteFile("LPT1", kEarlier);
  Screen s;
  const std::string line(100, 'x');
  {
    ReportOutput out;
    OpenReportOutput(out, "LPT1");
    for (int k = 0; k < 100000; ++k) {
      SendLine(s, out, line);
      ASSERT_LE(out.pending.size(), 256u * 1024 + line.size() + 2);
    }
    ASSERT_GE(out.held, 0);
    const std::string heldIn =
        fs::read_symlink("/proc/self/fd/" + std::to_string(out.held)).string();
    EXPECT_EQ(heldIn.substr(0, scratch.size() + 1), scratch + "/") << heldIn;
    EXPECT_EQ(ReadFile("LPT1"), kEarlier);  // nothing before the end
    FlushReportOutput(out);
    EXPECT_EQ(ReadFile("LPT1").size(), 9u + 100000u * 102u);
  }
  EXPECT_TRUE(fs::is_empty("scratch"));  // unnamed: nothing left there
  if (saved) {
    ::setenv("TMPDIR", before.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace tmx
