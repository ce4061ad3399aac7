// A Linux process accounting file as log entries. The kernel appends one
// record of 64 bytes (struct acct_v3 of <sys/acct.h>, version byte 3) when
// a process ends: its start time in seconds since 1970 (ac_btime), its
// elapsed time in 1/AHZ seconds as a float (ac_etime) and the first 15
// characters of its command name (ac_comm). The file holds no arguments.
#pragma once

#include <string_view>

#include "logger/import.h"

namespace tmx::logger {

// One run entry per record, in the file's order (the order in which the
// processes ended). Records of another version or byte order, and a cut-off
// record at the end, count as unreadable.
ParsedEntries ParseAcct(std::string_view bytes);
// The same, added to parsed (the file read a block of whole records at a
// time).
void ParseAcct(std::string_view bytes, ParsedEntries& parsed);

// The size of one record, for reading the file in blocks of whole ones.
std::size_t AcctRecordSize();

}  // namespace tmx::logger
