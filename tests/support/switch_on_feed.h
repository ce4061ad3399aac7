// The switch-on periods' tests share how the scan hands records on, and the
// heading of the daily usage list those periods are printed under.
#pragma once

#include <string>
#include <vector>

#include "engine/switch_on.h"

namespace tmx::test {

inline const std::string kUsageListHeading =
    "    SWITCHED ON:       SWITCHED OFF:    DURATION  IN-USE    IDLE TIME";

// The records of a range in file order, handed on as the scan does: a
// switch-on record with the record before it, a run record's elapsed time.
void FeedSwitchOns(SwitchOnState& s, const std::vector<std::string>& records);

}  // namespace tmx::test
