// The cost of masking secrets, per command line: what `tmxlog run` adds to
// every command (the rules on one line), what an import adds per history
// line, and what `tmxlog redact` spends per record of a log. The lines are
// the tests' generated shell history (ordinary lines, the common case: every
// rule looks and none masks) and the same lines each with a secret added.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "logger/command_text.h"
#include "logger/history_corpus.h"
#include "logger/redact.h"
#include "logger/redact_log.h"

namespace {

using tmx::logger::Redactor;

const std::vector<std::string>& Ordinary() {
  static const std::vector<std::string> lines =
      tmx::logger::test::OrdinaryHistory(10000);
  return lines;
}

const std::vector<std::string>& WithSecrets() {
  static const std::vector<std::string> lines = [] {
    const char* const secrets[] = {
        " -pHunter2", " --password=s3cret", " GITHUB_TOKEN=ghp_abc",
        " -H 'Authorization: Bearer eyJabc.eyJdef.sig'",
        " https://me:pw@host/x"};
    std::vector<std::string> out;
    int i = 0;
    for (const std::string& l : Ordinary()) out.push_back(l + secrets[i++ % 5]);
    return out;
  }();
  return lines;
}

void Run(benchmark::State& state, const std::vector<std::string>& lines,
         bool encode) {
  const Redactor& r = tmx::logger::DefaultRedactor();
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    bytes += line.size();
    if (encode) {
      benchmark::DoNotOptimize(tmx::logger::CommandText(line, r));
    } else {
      benchmark::DoNotOptimize(tmx::logger::Redact(r, line));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_MaskOrdinaryLine(benchmark::State& s) { Run(s, Ordinary(), false); }
void BM_MaskLineWithSecret(benchmark::State& s) { Run(s, WithSecrets(), false); }
// The whole command text of a record: masking and the code page encoding.
void BM_CommandTextOrdinary(benchmark::State& s) { Run(s, Ordinary(), true); }
void BM_CommandTextNoMasking(benchmark::State& s) {
  // The encoding alone, for comparison: every rule switched off.
  Redactor none = tmx::logger::BuiltinRedactor();
  none.off.assign(none.names.size(), true);
  std::size_t i = 0;
  for (auto _ : s)
    benchmark::DoNotOptimize(
        tmx::logger::CommandText(Ordinary()[i++ % Ordinary().size()], none));
}

BENCHMARK(BM_MaskOrdinaryLine);
BENCHMARK(BM_MaskLineWithSecret);
BENCHMARK(BM_CommandTextOrdinary);
BENCHMARK(BM_CommandTextNoMasking);

}  // namespace

BENCHMARK_MAIN();
