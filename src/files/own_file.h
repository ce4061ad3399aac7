// Whether a file may be given (or, for the log, read for) the user's data.
// One that another user could have put under its name, or can write, is not
// trusted: an output would leak the user's data to it or be changed behind
// the program's back, a log would show what someone else wrote.
#pragma once

#include <string>

namespace tmx {

enum class Distrust {
  None,            // it may be used
  OthersLink,      // the name is another user's link (root's are the system's)
  NotYours,        // a regular file or FIFO of another user
  OthersMayWrite,  // others may write it, in a directory where others may
                   // make files (sticky, or writable by others)
};

// What is wrong with the file open on fd, found under path. A device (a
// printer) is the system's and passes.
Distrust DistrustOf(int fd, const std::string& path);
// The same for what stands under path now, a link followed; None when
// nothing is there (a link to no file: only the link's owner counts).
Distrust DistrustOf(const std::string& path);

// The reason as the screens say it: "IS A LINK OF ANOTHER USER", "IS NOT
// YOURS", "MAY BE WRITTEN BY OTHERS"; "" for None.
std::string DistrustText(Distrust d);

// DistrustText(DistrustOf(...)).
std::string UntrustedReason(int fd, const std::string& path);
std::string UntrustedReason(const std::string& path);

}  // namespace tmx
