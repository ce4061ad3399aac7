// The period rule: which week, month, quarter or whole range a record's time
// is added to, and the labels of the periods.
#pragma once

#include <cstdint>

#include "app/report_settings.h"
#include "report/report_state.h"
#include "app/config_store.h"

namespace tmx {

// The key of a date under the summary letter ('W', 'M', 'Q'; anything else
// counts as 'T', whose key is always 1).
std::int32_t PeriodKey(char letter, std::int32_t date);

// Sets the periods for the run: count = key(end) - key(start) + 1 (at least
// 1), the labels ("91 W 11", "05 M  1"), the time format label and the
// category headings from the configuration.
void PreparePeriods(const ReportSettings& settings, const CfgSlots& cfg,
                    PeriodTable& table);

// The period row (1..count) of a record date, 0 when it lies outside the
// periods.
int PeriodRow(const PeriodTable& table, std::int32_t date);

// Adds seconds to the cell of category c (0..20) for the record date; dates
// outside the periods are not added.
void AddToPeriod(PeriodTable& table, std::int32_t date, int category,
                 std::int64_t seconds);

void ClearPeriods(PeriodTable& table);

}  // namespace tmx
