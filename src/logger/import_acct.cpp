/*
 * Cuts a block of bytes into fixed-size accounting records and hands the readable ones to AddRun;
 * counts and entries add up in parsed, so one file can be fed in several blocks, each of whole
 * records.
 */
#include "logger/import_acct.h"

#include <sys/acct.h>

#include <cmath>
#include <cstring>

namespace tmx::logger {

static_assert(sizeof(acct_v3) == 64, "the kernel's record is 64 bytes");

namespace {
// The record version the kernel writes when built with version 3 records,
// with the flag bit of the byte order it wrote in.
constexpr unsigned char kVersion3 = 3 | ACCT_BYTEORDER;
}  // namespace

std::size_t AcctRecordSize() { return sizeof(acct_v3); }

ParsedEntries ParseAcct(std::string_view bytes) {
  ParsedEntries parsed;
  ParseAcct(bytes, parsed);
  return parsed;
}

void ParseAcct(std::string_view bytes, ParsedEntries& parsed) {
  const std::size_t count = bytes.size() / sizeof(acct_v3);
  if (bytes.size() % sizeof(acct_v3) != 0) ++parsed.unreadable;
  for (std::size_t i = 0; i < count; ++i) {
    acct_v3 r;
    std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
    if (static_cast<unsigned char>(r.ac_version) != kVersion3) {
      ++parsed.unreadable;
      continue;
    }
    // A negative, infinite or not-a-number time becomes 0, and the cap of 1e12 keeps llround in
    // range. With AHZ at 100, 250 ticks are 2.5 s, rounded to 3.
    const double seconds = static_cast<double>(r.ac_etime) / AHZ;
    const std::int64_t elapsed =
        std::isfinite(seconds) && seconds > 0
            ? static_cast<std::int64_t>(std::llround(std::fmin(seconds, 1e12)))
            : 0;
    AddRun(parsed, static_cast<std::time_t>(r.ac_btime), elapsed,
           std::string_view(r.ac_comm, ::strnlen(r.ac_comm, sizeof r.ac_comm)));
  }
}

}  // namespace tmx::logger
