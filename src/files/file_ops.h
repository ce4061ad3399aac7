// The file operations every writer, and every reader of a small file, of the
// program goes through, so a test can make a read, a write, a sync or a
// rename fail the way a full or broken disk does; and the one write loop and
// the one read, which retry what a signal interrupted.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tmx {

// Each behaves like the system call it stands for (errno set on failure).
struct FileOps {
  ssize_t (*write)(int fd, const void* data, std::size_t n) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = std::rename;
  int (*unlink)(const char* path) = ::unlink;
  ssize_t (*read)(int fd, void* to, std::size_t n) = ::read;
  ssize_t (*pread)(int fd, void* to, std::size_t n, off_t at) = ::pread;
};

// Writes all of data, again after EINTR. False on the first failure, with
// its errno in *error (ENOSPC for a write that took nothing) and the bytes
// that did go out in *written (EAGAIN on a non-blocking file is a failure
// too: the caller decides how long to wait).
bool WriteFully(int fd, std::string_view data, const FileOps& ops = {},
                int* error = nullptr, std::size_t* written = nullptr);

// Reads up to n bytes (at offset `at` when it is not negative), again after
// EINTR: what read or pread returns otherwise, errno set on -1.
ssize_t ReadSome(int fd, void* to, std::size_t n, off_t at = -1,
                 const FileOps& ops = {});

// Syncs a file; a file that cannot be synced (a device, a pipe: EINVAL) has
// nothing to make durable and counts as synced.
bool SyncFile(int fd, const FileOps& ops = {}, int* error = nullptr);

// Takes away the name path: a file this program made and then did not need
// (the empty file of a lock, a printer file only tried), a link or a file it
// installed. False, with errno in *error, when the name stays.
bool RemoveName(const std::string& path, const FileOps& ops = {},
                int* error = nullptr);

// Makes the names in a directory durable (after a rename or an unlink).
void SyncDirectory(const std::string& dir);
// The directory a path names its file in; "." for a bare name.
std::string DirectoryOf(const std::string& path);

// The system's text for an errno, in capitals, as the screens show it.
std::string ErrorText(int error);

}  // namespace tmx
