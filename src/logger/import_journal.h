// The boots and resumes recorded in the systemd journal as switch-on
// entries: one at the first entry of each boot (entries carry the _BOOT_ID
// of the boot they were written in), and one at each return from suspend or
// hibernation (systemd-sleep's entry of that, by its MESSAGE_ID), each with
// the span in which the hook, the listener and wtmp stamp the same boot or
// resume (switch_on_match.h). Read through libsystemd's sd-journal.
#pragma once

#include <string>

#include "logger/import.h"

namespace tmx::logger {

// Where to read: a directory of journal files, one file, or (both empty)
// the journals of this machine.
struct JournalSource {
  std::string directory;
  std::string file;
};

// One switch-on per boot and per resume. False when the journal cannot be
// opened or read (no permission, not a journal), with one line in *error.
bool ReadJournalBoots(const JournalSource& source, ParsedEntries& parsed,
                      std::string* error);

}  // namespace tmx::logger
