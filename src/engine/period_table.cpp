#include "engine/period_table.h"

#include <algorithm>

#include "config/config_slots.h"
#include "logdata/date_time.h"

namespace tmx {
namespace {

// Far beyond any real range (a century of weeks is 5200), it only keeps a
// damaged date setting from asking for an absurd table.
constexpr std::int64_t kMaxPeriods = 100000;

char KeyLetter(char letter) {
  return (letter == 'W' || letter == 'M' || letter == 'Q') ? letter : 'T';
}

int PerYear(char letter) {
  switch (letter) {
    case 'W': return 52;
    case 'M': return 12;
    case 'Q': return 4;
    default: return 1;
  }
}

std::string TimeLabel(char timeFormat) {
  switch (timeFormat) {
    case 'S': return "Time:SECONDS";
    case 'M': return "Time:MINUTES";
    case 'H': return "Time:HHHH:MM";
    default: return "";
  }
}

// The last n characters of the digits, padded on the left first.
std::string LastPadded(std::string digits, std::size_t n, char pad) {
  if (digits.size() < n) digits.insert(0, n - digits.size(), pad);
  return digits.substr(digits.size() - n);
}

std::string Label(int year, char letter, int number) {
  std::string label = LastPadded(std::to_string(year), 2, '0');
  label += ' ';
  label += letter;
  label += LastPadded(std::to_string(number), 3, ' ');
  return label;
}

}  // namespace

std::int32_t PeriodKey(char letter, std::int32_t date) {
  switch (letter) {
    case 'W': return WeekKey(date);
    case 'M': return MonthKey(date);
    case 'Q': return QuarterKey(date);
    default: return 1;
  }
}

void PreparePeriods(const ReportSettings& settings, const CfgSlots& cfg,
                    PeriodTable& table) {
  ClearPeriods(table);
  table.letter = KeyLetter(settings.summaryLetter);
  table.perYear = PerYear(table.letter);
  table.startKey = PeriodKey(table.letter, settings.startDay);
  std::int64_t count = std::int64_t{PeriodKey(table.letter, settings.endDay)} -
                       table.startKey + 1;
  table.count =
      static_cast<int>(std::clamp<std::int64_t>(count, 1, kMaxPeriods));

  table.timeLabel = TimeLabel(settings.timeFormatLetter);
  table.headings[0] = table.timeLabel;
  table.headings[1] = "* NO CATEGORY *";
  for (int k = 1; k <= kCategories; ++k) {
    table.headings[k + 1] = cfg[CategoryNameSlot(k)].substr(0, 15);
  }

  // Numbering starts at the start day's period within its year; the year is
  // the two digits of the start date (from the same years since 1900 as the
  // keys, so a start without a year counts from 00), running on past 99.
  std::int32_t yy = settings.startDay / 10000;
  int number = table.letter == 'T'
                   ? 1
                   : static_cast<int>(table.startKey - yy * table.perYear);
  int year = static_cast<int>(yy % 100);
  table.labels.assign(1, "");
  for (int p = 1; p <= table.count; ++p) {
    table.labels.push_back(Label(year, table.letter, number));
    if (++number > table.perYear) {
      number = 1;
      year = (year + 1) % 100;
    }
  }
  std::size_t cells =
      static_cast<std::size_t>(table.count + 1) * kPeriodColumns;
  table.seconds.assign(cells, 0);
  table.filled.assign(cells, false);
}

int PeriodRow(const PeriodTable& table, std::int32_t date) {
  std::int64_t row =
      std::int64_t{PeriodKey(table.letter, date)} - table.startKey + 1;
  return row >= 1 && row <= table.count ? static_cast<int>(row) : 0;
}

void AddToPeriod(PeriodTable& table, std::int32_t date, int category,
                 std::int64_t seconds) {
  const int row = PeriodRow(table, date);
  if (row == 0 || category < 0 || category > kCategories) return;
  std::size_t cell = table.Cell(row, category + 1);
  table.seconds[cell] += seconds;
  table.filled[cell] = true;
}

void ClearPeriods(PeriodTable& table) {
  table.count = 0;
  table.perYear = 1;
  table.startKey = 0;
  table.letter = 'T';
  table.timeLabel.clear();
  table.headings.fill("");
  table.labels.clear();
  table.seconds.clear();
  table.filled.clear();
}

}  // namespace tmx
