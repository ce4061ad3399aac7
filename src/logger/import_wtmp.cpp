#include "logger/import_wtmp.h"

#include <utmp.h>

#include <cstring>

namespace tmx::logger {

std::size_t WtmpRecordSize() { return sizeof(utmp); }

ParsedEntries ParseWtmpBoots(std::string_view bytes) {
  ParsedEntries parsed;
  ParseWtmpBoots(bytes, parsed);
  return parsed;
}

void ParseWtmpBoots(std::string_view bytes, ParsedEntries& parsed) {
  const std::size_t count = bytes.size() / sizeof(utmp);
  if (bytes.size() % sizeof(utmp) != 0) ++parsed.unreadable;
  for (std::size_t i = 0; i < count; ++i) {
    utmp r;
    std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
    if (r.ut_type != BOOT_TIME) continue;
    // Stamped at the start of the service manager, seconds after the
    // kernel's: the same boot as the hook's and the journal's records.
    const auto at = static_cast<std::time_t>(r.ut_tv.tv_sec);
    AddSwitchOn(parsed, at, BootSpan(at));
  }
}

}  // namespace tmx::logger
