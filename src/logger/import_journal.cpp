#include "logger/import_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "logger/input_file.h"

namespace tmx::logger {

namespace {

constexpr std::string_view kBootField = "_BOOT_ID=";

struct Journal {
  sd_journal* j = nullptr;
  ~Journal() { sd_journal_close(j); }
};

std::string Where(const JournalSource& s) {
  if (!s.file.empty()) return s.file;
  if (!s.directory.empty()) return s.directory;
  return "the system journal";
}

// sd-journal passes over files it cannot read without a word, so a
// directory the user may not read is refused here, with its reason.
bool CheckDirectory(const std::string& dir, std::string* error) {
  const int fd =
      ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

// The entry systemd-sleep writes when the PC has come back from suspend
// or hibernation ("System returned from sleep state."), also written, at
// priority err, when the PC did not go to sleep at all.
constexpr std::string_view kResumeMatch =
    "MESSAGE_ID=8811e6df2a8e40f58a94cea26f8ebf14";
constexpr std::string_view kFailedSleep = "PRIORITY=3";

bool IsFailedSleep(sd_journal* j) {
  const void* data;
  std::size_t length;
  if (sd_journal_get_data(j, "PRIORITY", &data, &length) < 0) return false;
  return std::string_view(static_cast<const char*>(data), length) ==
         kFailedSleep;
}

// A switch-on at each resume; < 0 on a read error.
int AddResumes(sd_journal* j, ParsedEntries& parsed) {
  sd_journal_flush_matches(j);
  int r = sd_journal_add_match(j, kResumeMatch.data(), kResumeMatch.size());
  if (r < 0 || (r = sd_journal_seek_head(j)) < 0) return r;
  while ((r = sd_journal_next(j)) > 0) {
    std::uint64_t usec = 0;
    if (IsFailedSleep(j) || sd_journal_get_realtime_usec(j, &usec) < 0)
      continue;
    const auto at = static_cast<std::time_t>(usec / 1000000);
    AddSwitchOn(parsed, at, JournalResumeSpan(at));
  }
  return r;
}

// Says what failed with the library's reason; false.
bool Failed(const std::string& where, const char* what, int r,
            std::string* error) {
  if (error) *error = where + ": " + what + " (" + std::strerror(-r) + ")";
  return false;
}

// The file or directory named, or this machine's system journal; a file
// is first opened the way every input is, so it is checked like them.
bool OpenJournal(const JournalSource& source, Journal& journal,
                 std::string* error) {
  int r;
  if (!source.file.empty()) {
    const int fd = OpenInput(source.file, error);
    if (fd < 0) return false;
    ::close(fd);
    const char* files[] = {source.file.c_str(), nullptr};
    r = sd_journal_open_files(&journal.j, files, 0);
  } else if (!source.directory.empty()) {
    if (!CheckDirectory(source.directory, error)) return false;
    r = sd_journal_open_directory(&journal.j, source.directory.c_str(), 0);
  } else {
    r = sd_journal_open(&journal.j, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_SYSTEM);
  }
  return r >= 0 || Failed(Where(source), "cannot open the journal", r, error);
}

// Every boot the journal holds entries of, as its "_BOOT_ID=..." match;
// < 0 on a read error.
int BootMatches(sd_journal* j, std::vector<std::string>& boots) {
  const int r = sd_journal_query_unique(j, "_BOOT_ID");
  if (r < 0) return r;
  const void* data;
  std::size_t length;
  SD_JOURNAL_FOREACH_UNIQUE(j, data, length) {
    const std::string_view field(static_cast<const char*>(data), length);
    if (field.substr(0, kBootField.size()) == kBootField)
      boots.emplace_back(field);
  }
  return 0;
}

// When the kernel of the current entry's boot started, by the journal's
// clock: the entry's time less its monotonic time (which counts from the
// kernel's start). The entry's own time where that cannot be had.
std::time_t KernelStart(sd_journal* j, std::uint64_t realtimeUsec) {
  std::uint64_t monotonic = 0;
  sd_id128_t boot;
  if (sd_journal_get_monotonic_usec(j, &monotonic, &boot) < 0 ||
      monotonic > realtimeUsec)
    monotonic = 0;
  return static_cast<std::time_t>((realtimeUsec - monotonic) / 1000000);
}

// A switch-on at the first entry of each boot; < 0 on a read error.
int AddBoots(sd_journal* j, const std::vector<std::string>& boots,
             ParsedEntries& parsed) {
  for (const std::string& boot : boots) {
    sd_journal_flush_matches(j);
    int r = sd_journal_add_match(j, boot.data(), boot.size());
    if (r < 0 || (r = sd_journal_seek_head(j)) < 0 ||
        (r = sd_journal_next(j)) < 0)
      return r;
    if (r == 0) continue;  // the boot's entries are gone (rotated away)
    std::uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(j, &usec) < 0) {
      NoteUnreadable(parsed, parsed.Count() + 1,
                     "a boot whose first entry has no time");
      continue;
    }
    AddSwitchOn(parsed, static_cast<std::time_t>(usec / 1000000),
                BootSpan(KernelStart(j, usec)));
  }
  return 0;
}

}  // namespace

bool ReadJournalBoots(const JournalSource& source, ParsedEntries& parsed,
                      std::string* error) {
  Journal journal;
  if (!OpenJournal(source, journal, error)) return false;
  std::vector<std::string> boots;
  int r = BootMatches(journal.j, boots);
  if (r >= 0) r = AddBoots(journal.j, boots, parsed);
  if (r >= 0) r = AddResumes(journal.j, parsed);
  if (r < 0) return Failed(Where(source), "cannot read the journal", r, error);
  if (source.file.empty() && source.directory.empty() && boots.empty())
    parsed.note =
        "no boots found (reading the system journal takes membership of "
        "the group systemd-journal or adm)";
  if (!source.file.empty() && boots.empty()) {
    if (error)
      *error =
          Where(source) + ": no journal entries in it (is it a journal file?)";
    return false;
  }
  return true;
}

}  // namespace tmx::logger
