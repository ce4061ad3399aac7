// ActivityWatch's export of all buckets (its web UI's export, or
//   curl -o aw-export.json http://localhost:5600/api/0/export )
// as run records:
//   {"buckets": {"aw-watcher-window_HOST": {"type": "currentwindow", ...,
//      "events": [{"timestamp": "2026-03-15T08:12:00.5+00:00",
//                  "duration": 12.5, "data": {"app": ..., "title": ...}},
//                  ...]},
//    "aw-watcher-afk_HOST": {"type": "afkstatus", ...,
//      "events": [{..., "data": {"status": "afk" | "not-afk"}}]}, ...}}
// Each window event becomes a run of "APP - TITLE" for its duration, with
// the time marked away (afk) cut out; consecutive events of one window are
// one run. Other buckets are passed over. The file is read as a stream
// (nlohmann's SAX parser, through the limits of JsonInput: a text longer
// than 16 KB is cut, deep nesting refused) and the events are sorted by
// spilling sorts, so an export of any size needs a bounded amount of memory.
#pragma once

#include <string>

#include "logger/import.h"

namespace tmx::logger {

// False when the file cannot be read, is not JSON (the line is named), is
// beyond the limits or is not such an export, with one line in *error. Cut
// texts are counted in parsed.note.
bool ReadActivityWatch(const std::string& path, ParsedEntries& parsed,
                       std::string* error);

// Milliseconds since 1970 of an ISO 8601 time with a zone
// ("2026-03-15T08:12:00.123+01:00", "...Z"); false for any other text.
bool ParseIsoTime(const std::string& text, std::int64_t& ms);

}  // namespace tmx::logger
