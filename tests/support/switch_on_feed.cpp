/*
 * Tells records apart by length alone: ten characters go to TrackSwitchOn with the record before,
 * longer ones add elapsed time.
 */
#include "support/switch_on_feed.h"

#include "logdata/date_time.h"

namespace tmx::test {

void FeedSwitchOns(SwitchOnState& s, const std::vector<std::string>& records) {
  std::string previous;
  for (const std::string& r : records) {
    if (r.size() == 10) TrackSwitchOn(s, r, previous);
    if (r.size() > 10) AddInUse(s, TimeToSeconds(r.substr(10, 6)));
    previous = r;
  }
}

}  // namespace tmx::test
