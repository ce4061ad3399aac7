// Where a user's files are on Linux: the home directory, "~/" in a typed
// name, and the activity log tmxlog keeps by default. Both programs decide
// these through the functions here, and never on a relative name: a log in
// whatever directory a shell is in would make one log per directory.
#pragma once

#include <string>
#include <string_view>

namespace tmx {

// $HOME when it is an absolute path, else the password database's home of
// the user when that is one; "" when neither gives one.
std::string HomeDirectory();

// Why HomeDirectory() is "", in one line for a message (no line end).
std::string NoHomeReason();

// A name beginning with "~/" (or "~" alone) with the home directory in its
// place; any other name unchanged (also when there is no home directory).
std::string ExpandHome(std::string_view name);

// tmxlog's default log, following the XDG rule:
// $XDG_DATA_HOME/tmxlog/ACTIVITY.LOG when that is set to an absolute path,
// otherwise ~/.local/share/tmxlog/ACTIVITY.LOG; "" when there is no home
// directory either (NoHomeReason says why).
std::string DefaultLogPath();

}  // namespace tmx
