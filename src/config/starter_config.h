// The configuration `tmxreport --init` writes for a new user of a Linux PC:
// twenty categories with the common programs of each as match strings, an
// empty LOG FILE (tmxlog's log), this year as the date range and the watts
// of a desktop PC with a flat screen.
//
// The strings obey the classifier's rules: each is looked for anywhere in
// the upper-cased record and the first one in table order wins, so no string
// contains one that stands before it, none is all digits or has blanks at
// its ends, and the categories whose programs turn up in other command lines
// (SUDO, PING) come last. A short program name that is part of common words
// (VI, TOP, TAR, APT) is left out or given with its next word (APT INSTALL);
// GIT is kept whole, though it also finds a word like DIGITS.
// `tmxreport --uncategorised` and `--explain` then show what to refine.
#pragma once

#include <string_view>

#include "config/config_store.h"

namespace tmx {

// The slots of the starter configuration for the configuration name (the
// export file is its base name plus ".CSV") and the year (four digits).
CfgSlots StarterConfig(std::string_view configName, int year);

}  // namespace tmx
