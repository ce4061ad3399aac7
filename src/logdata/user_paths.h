// Where a user's files are on Linux: the home directory, "~/" in a typed
// name, and the activity log tmxlog keeps by default. Both programs decide
// these through the functions here.
#pragma once

#include <string>
#include <string_view>

namespace tmx {

// $HOME, or the password database's entry when it is unset or empty; "" when
// neither gives one.
std::string HomeDirectory();

// A name beginning with "~/" (or "~" alone) with the home directory in its
// place; any other name unchanged.
std::string ExpandHome(std::string_view name);

// tmxlog's default log, following the XDG rule:
// $XDG_DATA_HOME/tmxlog/ACTIVITY.LOG when that is set to an absolute path,
// otherwise ~/.local/share/tmxlog/ACTIVITY.LOG.
std::string DefaultLogPath();

}  // namespace tmx
