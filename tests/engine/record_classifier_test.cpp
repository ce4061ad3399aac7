#include "engine/record_classifier.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "config/config_slots.h"
#include "logdata/log_reader.h"

namespace tmx {
namespace {

// The classifier reads records with the padding the reader gives them.
int ClassifyPadded(RecordClassifier& c, const std::string& record,
                   bool digitsRead = false) {
  std::vector<char> padded(record.begin(), record.end());
  padded.resize(record.size() + kRecordPadding, '\x7f');
  return ClassifyRecord(c, std::string_view(padded.data(), record.size()),
                        digitsRead);
}

// The remembered commands must never change a result: every record is
// classified as the plain rule does, including strings that run from the
// date, time and elapsed digits into the command, repeated commands whose
// digits differ, and commands that share a set of the memo (one set, or a
// few) and push each other out.
TEST(RecordClassifier, AgreesWithThePlainRuleOnRandomRecords) {
  std::mt19937 rng(7);
  const std::string alphabet = "AB19 ,";
  auto random = [&](size_t minLen, size_t maxLen) {
    std::string s(minLen + rng() % (maxLen - minLen + 1), 'A');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 100; ++round) {
    CfgSlots cfg;
    for (int k = 1; k <= 20; ++k) {
      if (rng() % 4 == 0) cfg[MatchStringSlot(k, 1)] = random(1, 4);
      if (rng() % 4 == 0) cfg[MatchStringSlot(k, 2)] = random(1, 4);
    }
    Matcher table;
    BuildCategoryMatcher(cfg, table);
    RecordClassifier classifier;
    StartClassifier(classifier, table,
                    std::size_t{1} << (round % 3 == 0 ? 0 : round % 12));
    std::vector<std::string> commands;
    for (int i = 0; i < 8; ++i) commands.push_back(random(0, 70));
    for (int n = 0; n < 200; ++n) {
      std::string digits;
      for (int i = 0; i < 16; ++i)
        digits += static_cast<char>('0' + rng() % 10);
      std::string record = digits + (rng() % 5 ? "  " : random(2, 2)) +
                           commands[rng() % commands.size()];
      record.resize(rng() % 8 == 0 ? rng() % record.size() : record.size());
      ASSERT_EQ(ClassifyPadded(classifier, record), Classify(table, record))
          << "record [" << record << "]";
      // As the scan asks when the first 16 characters were read as digits:
      // what follows them must still be looked at.
      if (record.size() >= 16) {
        ASSERT_EQ(ClassifyPadded(classifier, record, true),
                  Classify(table, record))
            << "record [" << record << "], digits read";
      }
    }
  }
}

}  // namespace
}  // namespace tmx
