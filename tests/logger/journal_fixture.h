// Real journal files for the importer's tests: entries written in the
// journal's export format and made into a journal file by
// systemd-journal-remote, as journald would have written them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace tmx::logger::test {

constexpr const char* kJournalRemote =
    "/usr/lib/systemd/systemd-journal-remote";

// One entry: its time, its monotonic time (seconds since the kernel of its
// boot started), its boot (a character repeated as the _BOOT_ID), message
// and further fields.
inline std::string JournalEntry(std::int64_t seconds, std::int64_t sinceBoot,
                                char boot, const char* message,
                                const std::string& fields = "") {
  return "__REALTIME_TIMESTAMP=" + std::to_string(seconds * 1000000) +
         "\n__MONOTONIC_TIMESTAMP=" + std::to_string(sinceBoot * 1000000) +
         "\n_BOOT_ID=" + std::string(32, boot) +
         "\n_HOSTNAME=pc\nMESSAGE=" + message + "\n" + fields + "\n";
}

// What systemd-sleep writes as the PC goes to sleep and comes back.
inline const std::string kSleepStart =
    "MESSAGE_ID=6bbd95ee977941e497c48be27c254128\nPRIORITY=6\n"
    "_COMM=systemd-sleep\nSLEEP=suspend\n";
inline const std::string kSleepStop =
    "MESSAGE_ID=8811e6df2a8e40f58a94cea26f8ebf14\nPRIORITY=6\n"
    "_COMM=systemd-sleep\nSLEEP=suspend\n";
inline const std::string kSleepFailed =
    "MESSAGE_ID=8811e6df2a8e40f58a94cea26f8ebf14\nPRIORITY=3\n"
    "_COMM=systemd-sleep\nSLEEP=suspend\nERRNO=16\n";

// The journal file `file` holding the entries of exportText (written first
// to "entries.export" in the current directory).
inline void MakeJournal(const std::string& exportText, const std::string& file) {
  tmx::test::WriteFile("entries.export", exportText);
  const std::string command = std::string(kJournalRemote) + " -o " + file +
                              " entries.export 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace tmx::logger::test
