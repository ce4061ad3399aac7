// The run records of a log held whole for the benchmarks of the search
// alone: each upper-cased as the reader gives it, one after another with a
// newline between, and padding after the last, so a search can read past a
// record's end as it does in the scan. Records too long to hold are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logdata/log_reader.h"

struct Records {
  std::string text;
  std::vector<std::uint32_t> start, length;
};

inline Records ReadRecords(const std::string& logName) {
  Records r;
  tmx::LogReader reader;
  reader.OpenLog(logName);
  while (!reader.LogAtEnd()) {
    const tmx::LogRecord rec = reader.ReadLogRecord();
    if (rec.text.size() <= 10 || tmx::IsLongRecord(rec)) continue;
    r.start.push_back(static_cast<std::uint32_t>(r.text.size()));
    r.length.push_back(static_cast<std::uint32_t>(rec.text.size()));
    r.text += rec.text;
    r.text += '\n';
  }
  r.text.append(tmx::kRecordPadding, ' ');
  return r;
}
