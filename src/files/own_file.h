// Whether a file may be given (or, for the log, read for) the user's data,
// or acted on: the one trust check of the program. One that another user
// could have put under its name, or can write, is not trusted: an output
// would leak the user's data to it or be changed behind the program's back,
// a log would show what someone else wrote, a note or a rule file would make
// the program do what someone else wants.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tmx {

enum class Distrust {
  None,            // it may be used
  OthersLink,      // the name is another user's link (root's are the system's)
  NotYours,        // a regular file or FIFO of another user
  OthersMayWrite,  // others may write it (for an output or the log: in a
                   // directory where others may make files, sticky or
                   // writable by others)
  NotRegular,      // a file acted on is not a regular file
};

// What is wrong with the file open on fd, found under path. A device (a
// printer) is the system's and passes.
Distrust DistrustOf(int fd, const std::string& path);
// The same for what stands under path now, a link followed; None when
// nothing is there (a link to no file: only the link's owner counts).
Distrust DistrustOf(const std::string& path);

// How much a file the program acts on (a note, a file a note names, a rule
// file) must be the user's own; each is a regular file of this user.
enum class Own {
  Yours,        // others may not write it (its group may: a user's group is
                // often the user's own)
  Private,      // no one else may write it, its group neither
  PrivateNote,  // Private, with one name: a note cannot be planted as a
                // hard link to a file of the user's
};

// What is wrong with the file st describes against need: NotRegular, then
// NotYours, then OthersMayWrite.
Distrust DistrustOf(const struct stat& st, Own need);
// DistrustOf(st, Own::Yours) == Distrust::None.
bool OwnFile(const struct stat& st);

// The reason as the screens say it: "IS A LINK OF ANOTHER USER", "IS NOT
// YOURS", "MAY BE WRITTEN BY OTHERS", "IS NOT A REGULAR FILE"; "" for None.
std::string DistrustText(Distrust d);

// DistrustText(DistrustOf(...)).
std::string UntrustedReason(int fd, const std::string& path);
std::string UntrustedReason(const std::string& path);

}  // namespace tmx
