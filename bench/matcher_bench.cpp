// The category search alone, one thread, on the run records of a log held in
// memory: our automaton with and without the memo of repeated commands,
// beside Vectorscan (block mode, one call a record, and one call for a whole
// block of records with the matches mapped back to them), then the detail
// report's question (every one of twenty strings) both ways. Every way must
// give every record the same answer; the program says when one does not.
//
//   tmx_matcher_bench [CONFIGNAME]   (in the folder of NAME.CFG and its log)
#include <hs/hs.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "logdata/log_reader.h"
#include "engine/matcher.h"
#include "engine/record_classifier.h"

#include "bench_records.h"

namespace {

using Clock = std::chrono::steady_clock;

hs_database_t* Compile(const tmx::Matcher& table) {
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags, ids;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    texts.push_back(table.entries[i].text.data());
    lengths.push_back(table.entries[i].text.size());
    flags.push_back(0);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(),
                           lengths.data(), static_cast<unsigned>(texts.size()),
                           HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
    std::fprintf(stderr, "vectorscan: %s\n", error->message);
    return nullptr;
  }
  return db;
}

int LowestOne(unsigned id, unsigned long long, unsigned long long,
              unsigned, void* context) {
  auto* lowest = static_cast<std::int32_t*>(context);
  if (static_cast<std::int32_t>(id) < *lowest) *lowest = static_cast<int>(id);
  return id == 0 ? 1 : 0;  // nothing beats entry 0
}

// Matches of a whole block, in order of where they end, to their records.
struct BlockMap {
  const Records* r;
  std::size_t base;     // offset of the block in r->text
  std::size_t record;   // the record the last match fell in
  std::vector<std::int32_t>* found;
};

int MapToRecord(unsigned id, unsigned long long, unsigned long long to,
                unsigned, void* context) {
  auto* m = static_cast<BlockMap*>(context);
  const std::size_t end = m->base + to;
  while (m->r->start[m->record] + m->r->length[m->record] < end) ++m->record;
  std::int32_t& f = (*m->found)[m->record];
  if (static_cast<std::int32_t>(id) < f) f = static_cast<int>(id);
  return 0;
}

template <typename F>
double Time(const char* name, double mb, F&& run) {
  const auto t0 = Clock::now();
  run();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%-44s %7.3f s %7.0f MB/s\n", name, s, mb / s);
  return s;
}

void Check(const char* name, const std::vector<std::int32_t>& want,
           const std::vector<std::int32_t>& got) {
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < want.size(); ++i) wrong += want[i] != got[i];
  if (wrong) std::printf("  %s: %zu records differ\n", name, wrong);
}

}  // namespace

int main(int argc, char** argv) {
  tmx::CfgSlots cfg;
  tmx::LoadConfig(argc > 1 ? argv[1] : "BENCH", cfg);
  tmx::Matcher table;
  tmx::BuildCategoryMatcher(cfg, table);
  const Records r = ReadRecords(cfg[1]);
  const std::size_t n = r.start.size();
  const double mb = static_cast<double>(r.text.size()) / 1e6;
  std::printf("%zu run records, %.0f MB, %zu strings\n", n, mb,
              table.entries.size());
  auto text = [&](std::size_t i) {
    return std::string_view(r.text.data() + r.start[i], r.length[i]);
  };

  std::vector<std::int32_t> own(n), memo(n), each(n), block(n, tmx::kNoMatch);
  Time("automaton, every record", mb, [&] {
    for (std::size_t i = 0; i < n; ++i) own[i] = FirstMatchPadded(table, text(i));
  });
  tmx::RecordClassifier classifier;
  StartClassifier(classifier, table);
  Time("automaton with the memo (categories)", mb, [&] {
    for (std::size_t i = 0; i < n; ++i)
      memo[i] = ClassifyRecord(classifier, text(i));
  });
  hs_database_t* db = Compile(table);
  hs_scratch_t* scratch = nullptr;
  if (!db || hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return 1;
  Time("vectorscan, one call a record", mb, [&] {
    for (std::size_t i = 0; i < n; ++i) {
      each[i] = tmx::kNoMatch;
      hs_scan(db, r.text.data() + r.start[i], r.length[i], 0, scratch,
              LowestOne, &each[i]);
    }
  });
  Time("vectorscan, one call a 4 MB block", mb, [&] {
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    std::size_t first = 0;
    while (first < n) {
      std::size_t last = first;
      while (last < n && r.start[last] + r.length[last] - r.start[first] < kBlock)
        ++last;
      if (last == first) ++last;
      BlockMap map{&r, r.start[first], first, &block};
      const std::size_t bytes =
          r.start[last - 1] + r.length[last - 1] - r.start[first];
      hs_scan(db, r.text.data() + r.start[first],
              static_cast<unsigned>(bytes), 0, scratch, MapToRecord, &map);
      first = last;
    }
  });
  Check("vectorscan, one call a record", own, each);
  Check("vectorscan, one call a block", own, block);
  // The detail report's question on its twenty search strings (the first
  // twenty match strings, as detail_bench.sh takes them): every string
  // occurring, by the automaton and through the start filter.
  std::vector<std::string> twenty;
  for (std::size_t i = 0; i < table.entries.size() && twenty.size() < 20; ++i)
    twenty.push_back(table.entries[i].text);
  tmx::Matcher search;
  tmx::BuildMatcher(twenty, search);
  std::vector<std::int32_t> masks(n), padded(n);
  Time("20 search strings: automaton", mb, [&] {
    for (std::size_t i = 0; i < n; ++i)
      masks[i] = static_cast<std::int32_t>(MatchMask(search, text(i)));
  });
  Time("20 search strings: start filter", mb, [&] {
    for (std::size_t i = 0; i < n; ++i)
      padded[i] = static_cast<std::int32_t>(MatchMaskPadded(search, text(i)));
  });
  Check("20 search strings, start filter", masks, padded);
  std::size_t wrongCategory = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int want = own[i] == tmx::kNoMatch ? 0 : table.entries[own[i]].category;
    wrongCategory += want != memo[i];
  }
  if (wrongCategory) std::printf("  memo: %zu categories differ\n", wrongCategory);
  hs_free_scratch(scratch);
  hs_free_database(db);
  return 0;
}
