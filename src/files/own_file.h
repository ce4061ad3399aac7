// Whether a file may be given (or, for the log, read for) the user's data.
// One that another user could have put under its name, or can write, is not
// trusted: an output would leak the user's data to it or be changed behind
// the program's back, a log would show what someone else wrote.
#pragma once

#include <string>

namespace tmx {

// Why the file open on fd, found under path, may not be used; "" when it
// may. It may not when the name is another user's link (root's links are
// the system's and pass), when the file is a regular file or FIFO of
// another user, or one that others may write in a directory where others
// may make files (sticky, or writable by others). A device (a printer) is
// the system's and passes. The reasons read as the screens say them: "IS A
// LINK OF ANOTHER USER", "IS NOT YOURS", "MAY BE WRITTEN BY OTHERS".
std::string UntrustedReason(int fd, const std::string& path);

// The same for what stands under path now, a link followed; "" when
// nothing is there (a link to no file: only the link's owner counts).
std::string UntrustedReason(const std::string& path);

}  // namespace tmx
