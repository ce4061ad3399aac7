// The boot records of a wtmp file as switch-on entries. The file is a
// sequence of glibc's struct utmp (<utmp.h>); a boot is a record of type
// BOOT_TIME, stamped with the time of the boot.
#pragma once

#include <string_view>

#include "logger/import.h"

namespace tmx::logger {

// One switch-on entry per boot record; other records are left out. A
// cut-off record at the end counts as unreadable.
ParsedEntries ParseWtmpBoots(std::string_view bytes);
// The same, added to parsed.
void ParseWtmpBoots(std::string_view bytes, ParsedEntries& parsed);

// The size of one record, for reading the file in blocks of whole ones.
std::size_t WtmpRecordSize();

}  // namespace tmx::logger
