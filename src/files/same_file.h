// Whether two names, or a descriptor and a name, are one file: the same
// device and inode, whatever the names look like.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tmx {

bool SameInode(const struct stat& a, const struct stat& b);
// Both names exist and lead to one file (symlinks followed).
bool SameFile(const std::string& a, const std::string& b);
// The name leads to the file the descriptor has open.
bool SameFile(int fd, const std::string& path);
// As SameFile, but when either does not exist yet, whether the two names
// would name one file once it is made.
bool NamesSameFile(const std::string& a, const std::string& b);

// The name with every link resolved (realpath), or, when that cannot be
// done (the file does not exist), the name made absolute.
std::string RealPath(const std::string& name);

}  // namespace tmx
