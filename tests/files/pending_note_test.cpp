// The notes a program leaves to finish later: read back only when nobody
// else can have written them, and the files they name acted on only while
// they are the files the note marked.
#include "files/pending_note.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A note's first line is its kind, and ReadNote refuses a note whose kind differs from the one
// asked for.
constexpr const char* kKind = "TMXREPORT TEST NOTE 1";

Note Sample() {
  Note n;
  n.kind = kKind;
  NoteSet(n, "what", "two words");
  NoteSetNumber(n, "count", -42);
  return n;
}

TEST(PendingNote, ReadsBackWhatWasWrittenPrivateWhateverWasThere) {
  test::TempDir dir;
  WriteFile("F", "0123456789");
  WriteFile("N", "old");
  // The old file is readable by others, so the mode check below shows that writing a note does not
  // inherit its permissions.
  ASSERT_EQ(::chmod("N", 0644), 0);
  Note n = Sample();
  NoteSetMark(n, "file", MarkFile("F"));
  // Marking a missing file is no error; the mark records that the file was absent, and this
  // survives the round trip.
  NoteSetMark(n, "gone", MarkFile("NO SUCH FILE"));
  ASSERT_TRUE(WriteNote("N", n));
  struct stat st {};
  ASSERT_EQ(::stat("N", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  NoteRead r = ReadNote("N", kKind);
  ASSERT_EQ(r.status, NoteStatus::Trusted) << r.why;
  ASSERT_NE(NoteGet(r.note, "what"), nullptr);
  EXPECT_EQ(*NoteGet(r.note, "what"), "two words");
  std::int64_t count = 0;
  EXPECT_TRUE(NoteGetNumber(r.note, "count", count));
  EXPECT_EQ(count, -42);
  // The field exists, but its text is no number.
  EXPECT_FALSE(NoteGetNumber(r.note, "what", count));
  FileMark file, gone;
  ASSERT_TRUE(NoteGetMark(r.note, "file", file));
  ASSERT_TRUE(NoteGetMark(r.note, "gone", gone));
  // The file was marked by a relative name, yet the note holds the full path, so it still holds
  // after a change of directory.
  EXPECT_EQ(file.path, (fs::current_path() / "F").string());
  EXPECT_TRUE(file.exists);
  EXPECT_EQ(file.size, 10);
  struct stat fst {};
  ASSERT_EQ(::stat("F", &fst), 0);
  // Device and inode identify the file itself; path and size alone would also fit a replacement.
  EXPECT_EQ(file.dev, fst.st_dev);
  EXPECT_EQ(file.ino, fst.st_ino);
  EXPECT_FALSE(gone.exists);
  EXPECT_FALSE(NoteGetMark(r.note, "what", file));  // no -id, no -size

  EXPECT_EQ(ReadNote("MISSING", kKind).status, NoteStatus::Absent);
  EXPECT_TRUE(RemoveNote("N"));
  EXPECT_EQ(ReadNote("N", kKind).status, NoteStatus::Absent);
}

TEST(PendingNote, AFieldThatWouldNotReadBackIsNotWritten) {
  test::TempDir dir;
  // Each pair would spoil the format of one "key value" field to a line: a line feed in the value
  // would start another field, a space in the key would move part of it into the value, and an
  // empty key has no name to find it by.
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"path", "/a\nb"}, {"two words", "x"}, {"", "x"}, {"k\n", "x"}}) {
    Note n = Sample();
    NoteSet(n, key, value);
    int error = 0;
    EXPECT_FALSE(WriteNote("N", n, {}, &error)) << key;
    EXPECT_EQ(error, EINVAL) << key;
    // The refusal comes before any file is made, so no half-written note is left.
    EXPECT_FALSE(fs::exists("N")) << key;
  }
}

// Whatever the note says, it is not acted on unless it is this user's own,
// private, single-linked regular file of the expected kind.
TEST(PendingNote, TrustsNothingThatCouldHaveBeenPlanted) {
  // Each plant leaves exactly one thing wrong with "N", so a case fails if its own check is
  // missing.
  struct Case {
    const char* name;
    void (*plant)();  // makes "N" from the good note "GOOD"
    bool needsRoot;
  };
  const Case cases[] = {
      {"link", [] { fs::create_symlink("GOOD", "N"); }, false},
      {"hard link", [] { fs::create_hard_link("GOOD", "N"); }, false},
      {"fifo", [] { ::mkfifo("N", 0600); }, false},
      {"directory", [] { fs::create_directory("N"); }, false},
      {"group may write",
       [] {
         // The copy has good contents and a single link, so only the mode set next can get it
         // refused.
         fs::copy_file("GOOD", "N");
         ::chmod("N", 0620);
       },
       false},
      {"others may write",
       [] {
         fs::copy_file("GOOD", "N");
         ::chmod("N", 0602);
       },
       false},
      {"another user's",
       [] {
         fs::copy_file("GOOD", "N");
         ::chown("N", 65534, 65534);
       },
       true},
      {"another kind",
       [] {
         WriteFile("N", "TMXREPORT OTHER NOTE 1\nwhat x\n");
         ::chmod("N", 0600);
       },
       false},
      {"torn last line",
       [] {
         // The missing final line feed is the sign of a write cut short, and the whole note is
         // refused, not just its last field.
         WriteFile("N", std::string(kKind) + "\nwhat x");
         ::chmod("N", 0600);
       },
       false},
      {"a key twice",
       [] {
         WriteFile("N", std::string(kKind) + "\nk 1\nk 2\n");
         ::chmod("N", 0600);
       },
       false},
      {"too long",
       [] {
         WriteFile(
             "N", std::string(kKind) + "\nk " + std::string(70000, 'x') + "\n");
         ::chmod("N", 0600);
       },
       false},
  };
  for (const Case& c : cases) {
    // Only root may give a file away, so without root the chown would fail and leave a good note
    // behind.
    if (c.needsRoot && ::geteuid() != 0) {
      GTEST_LOG_(INFO) << "skipped \"" << c.name << "\": only root can make a "
                       << "file another user's";
      continue;
    }
    // A fresh directory for each case, since every plant creates "N" anew.
    test::TempDir dir;
    ASSERT_TRUE(WriteNote("GOOD", Sample()));
    c.plant();
    NoteRead r = ReadNote("N", kKind);  // a FIFO would block here
    EXPECT_EQ(r.status, NoteStatus::Untrusted) << c.name;
    EXPECT_FALSE(r.why.empty()) << c.name;
    // A refused note hands back no fields, so a caller that overlooks the status has nothing to
    // act on.
    EXPECT_TRUE(r.note.fields.empty()) << c.name;
  }
}

TEST(PendingNote, OpenMarkedTakesOnlyTheFileThatWasMarked) {
  test::TempDir dir;
  WriteFile("F", "data");
  const FileMark mark = MarkFile("F");
  int fd = OpenMarked(mark, O_RDONLY);
  EXPECT_GE(fd, 0);
  ::close(fd);

  struct Case {
    const char* name;
    void (*change)();
    bool needsRoot;
  };
  const Case cases[] = {
      {"replaced",
       [] {
         // Renaming keeps the old file alive and its inode in use, so the new F must get another
         // one. Name, size and contents are the same; only the identity differs.
         fs::rename("F", "OLD");
         WriteFile("F", "data");
       },
       false},
      {"a link to it",
       [] {
         fs::rename("F", "OLD");
         // The link leads to the very file that was marked, and is refused all the same.
         fs::create_symlink("OLD", "F");
       },
       false},
      {"others may write", [] { ::chmod("F", 0646); }, false},
      {"another user's", [] { ::chown("F", 65534, 65534); }, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;
    test::TempDir inner;
    WriteFile("F", "data");
    ::chmod("F", 0644);
    // The mark is taken before the change, as a note would have been written before someone
    // touched the file.
    const FileMark m = MarkFile("F");
    c.change();
    std::string why;
    EXPECT_EQ(OpenMarked(m, O_RDONLY, &why), -1) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_FALSE(CutBack(m)) << c.name;
  }
  // With only the path filled in, the mark opens nothing, although a file of that name exists.
  FileMark none;
  none.path = mark.path;
  EXPECT_EQ(OpenMarked(none, O_RDONLY), -1);
}

TEST(PendingNote, CutBackUndoesAnAppendOnlyWhenItIsSafe) {
  test::TempDir dir;
  WriteFile("F", "HEAD\r\n");
  const FileMark mark = MarkFile("F");
  {
    std::ofstream out("F", std::ios::app);
    out << "TORN APPE";
  }
  // A running writer holds the file: its append is not a leftover.
  int held = ::open("F", O_RDONLY);
  // An flock belongs to the open file, not to the process, so this one stands in the way of
  // CutBack's own open even inside the same test.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::string why;
  EXPECT_FALSE(CutBack(mark, {}, &why));
  EXPECT_EQ(ReadFile("F"), "HEAD\r\nTORN APPE");
  ::close(held);
  EXPECT_TRUE(CutBack(mark));
  EXPECT_EQ(ReadFile("F"), "HEAD\r\n");
  EXPECT_TRUE(CutBack(mark));  // nothing more to do is done
  // Shorter than noted: someone else changed it; nothing is cut.
  WriteFile("F", "HE");
  // The mark says 6 bytes and the file has 2. Cutting back must never lengthen a file.
  EXPECT_FALSE(CutBack(mark, {}, &why));
  EXPECT_EQ(ReadFile("F"), "HE");
}

// The caller's check runs under the file's lock, before anything is cut,
// and a no leaves the file as it is.
TEST(PendingNote, CutBackToAsksTheCallerUnderTheLockFirst) {
  test::TempDir dir;
  WriteFile("F", "HEAD\r\n");
  const FileMark mark = MarkFile("F");
  WriteFile("F", "HEAD\r\nTORN");
  // The refusal has to come first, because after the cut there is no tail left to ask about.
  for (const bool wanted : {false, true}) {
    bool lockedThen = false;
    off_t sizeThen = 0;
    const auto check = [&](int, const struct stat& st) {
      const int other = ::open("F", O_RDONLY);
      // A second open of the file tries for the lock without waiting; failure shows that CutBackTo
      // holds it while it asks.
      lockedThen = ::flock(other, LOCK_EX | LOCK_NB) != 0;
      ::close(other);
      sizeThen = st.st_size;
      return wanted;
    };
    std::string why;
    EXPECT_EQ(CutBackTo(mark, check, {}, &why),
              wanted ? CutBackResult::Cut : CutBackResult::NotWanted);
    EXPECT_TRUE(lockedThen);
    // The check sees all 10 bytes, the 6 that were marked and the 4 appended, so nothing has been
    // cut yet.
    EXPECT_EQ(sizeThen, 10);
    EXPECT_EQ(ReadFile("F"), wanted ? "HEAD\r\n" : "HEAD\r\nTORN");
    if (!wanted) continue;
    // Without a check nobody is asked. The file is back at its marked size, which is reported
    // apart from a cut made now.
    EXPECT_EQ(CutBackTo(mark, nullptr), CutBackResult::AsMarked);
    WriteFile("F", "HE");
    EXPECT_EQ(CutBackTo(mark, nullptr, {}, &why), CutBackResult::Shorter);
    EXPECT_EQ(why, "IS SHORTER THAN THE NOTE SAYS");
    WriteFile("G", "HEAD\r\nTORN");  // made while F holds its inode
    fs::rename("G", "F");
    EXPECT_EQ(CutBackTo(mark, check, {}, &why), CutBackResult::NotTheFile);
    EXPECT_EQ(why, "IS NOT THE FILE THE NOTE NAMES");
    EXPECT_EQ(ReadFile("F"), "HEAD\r\nTORN");
  }
}

TEST(PendingNote, ChecksumOfAnyRangeIsTheChecksumOfItsBytes) {
  test::TempDir dir;
  test::Rng rng{12345};
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(rng.Below(256));
  WriteFile("F", data);
  int fd = ::open("F", O_RDONLY);
  for (int trial = 0; trial < 300; ++trial) {
    const int from = rng.Below(static_cast<int>(data.size()));
    // The end may equal the start, giving an empty range, or reach the end of the data.
    const int to = from + rng.Below(static_cast<int>(data.size()) - from + 1);
    std::uint64_t sum = 0;
    ASSERT_TRUE(ChecksumRange(fd, from, to, sum));
    const std::string part = data.substr(from, to - from);
    ASSERT_EQ(sum, ChecksumOf(part)) << from << ".." << to;
    if (!part.empty()) {
      std::string changed = part;
      // Flips a single bit, the smallest change there is, and the sum must notice it.
      changed[rng.Below(static_cast<int>(changed.size()))] ^= 1 << rng.Below(8);
      EXPECT_NE(ChecksumOf(changed), sum);
    }
  }
  // Fed in pieces of any size, the same sum as all at once.
  for (int trial = 0; trial < 50; ++trial) {
    Checksum pieces;
    for (std::size_t at = 0; at < data.size();) {
      // Pieces are 0 to 19 bytes long, so empty ones occur too and must leave the sum as it is.
      // The minimum keeps the last piece inside the data.
      const std::size_t n = std::min<std::size_t>(
          static_cast<std::size_t>(rng.Below(20)), data.size() - at);
      pieces.Add(std::string_view(data).substr(at, n));
      at += n;
    }
    EXPECT_EQ(pieces.Value(), ChecksumOf(data));
  }
  // A NUL more or less is a different content.
  EXPECT_NE(ChecksumOf(std::string("AB")), ChecksumOf(std::string("AB\0", 3)));
  std::uint64_t sum = 0;
  // One byte past the end is a failure, not the sum of a shorter range.
  EXPECT_FALSE(ChecksumRange(fd, 10, static_cast<off_t>(data.size()) + 1, sum));
  ::close(fd);
}

TEST(PendingNote, RemoveNoteTakesTheLeftoversOfAnInterruptedWrite) {
  test::TempDir dir;
  ASSERT_TRUE(WriteNote("N", Sample()));
  // This has the note's name followed by ".tmp-" and a suffix, as a write that never finished
  // would leave it.
  WriteFile("N.tmp-abc123", "half a no");
  EXPECT_TRUE(RemoveNote("N"));
  EXPECT_FALSE(fs::exists("N"));
  EXPECT_FALSE(fs::exists("N.tmp-abc123"));
  EXPECT_TRUE(RemoveNote("N"));  // nothing there is no failure
}

}  // namespace
}  // namespace tmx
