#include "output/report_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/file_ops.h"
#include "files/own_file.h"
#include "files/scratch_file.h"
#include "output/printer_note.h"

namespace tmx {
namespace {

// A run holds this much of its printout in memory; the rest waits in a
// scratch file, so a long listing does not pile up in memory.
constexpr std::size_t kHeldInMemory = 256 * 1024;
// The scratch file is read back in pieces of this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

bool IsPrinter(const std::string& device) {
  return device == "LPT1" || device == "LPT2";
}

// A FIFO whose spooler went away must cost the output, not the program.
void IgnoreBrokenPipes() {
  struct sigaction old {};
  if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    ::signal(SIGPIPE, SIG_IGN);
  }
}

void DropHeld(ReportOutput& out) {
  if (out.held >= 0) ::close(out.held);
  out.held = -1;
  out.pending.clear();
}

void Refuse(ReportOutput& out, const std::string& why) {
  out.refused = why;
  out.failed = true;
  DropHeld(out);
}

int TryOpen(ReportOutput& out) {
  int error = 0;
  std::string why;
  out.fd = OpenPrinterFile(PrinterPath(out, out.device), out.newFileMode,
                           &error, &why);
  if (!why.empty()) Refuse(out, why);
  return error;
}

// Writes all bytes, waiting while the file is full (a FIFO or a busy
// device), but never longer than stallMillis without progress.
bool WriteAll(int fd, std::string_view rest, const FileOps& ops,
              int stallMillis, int& error) {
  for (;;) {
    std::size_t written = 0;
    if (WriteFully(fd, rest, ops, &error, &written)) return true;
    rest.remove_prefix(written);
    if (error != EAGAIN && error != EWOULDBLOCK) return false;
    pollfd pfd{fd, POLLOUT, 0};
    int r = ::poll(&pfd, 1, stallMillis);
    if (r == 0) return false;  // stalled: EAGAIN stays the reason
    if (r < 0 && errno != EINTR) {
      error = errno;
      return false;
    }
  }
}

// The held bytes, the scratch file's first, written to the printer file.
bool WriteHeld(ReportOutput& out) {
  if (out.held >= 0) {
    if (::lseek(out.held, 0, SEEK_SET) != 0) {
      out.error = errno;
      return false;
    }
    std::string piece(kPieceBytes, '\0');
    for (;;) {
      ssize_t n = ::read(out.held, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.error = errno;
        out.heldLost = true;
        return false;
      }
      if (n == 0) break;
      std::string_view part(piece.data(), static_cast<std::size_t>(n));
      if (!WriteAll(out.fd, part, out.ops, out.stallMillis, out.error))
        return false;
    }
  }
  return WriteAll(out.fd, out.pending, out.ops, out.stallMillis, out.error);
}

// A regular file gets the printout under its note (printer_note.h), and
// none of it when a write fails; a device or a FIFO gets what it takes.
bool Append(ReportOutput& out) {
  struct stat st {};
  if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode)) return WriteHeld(out);
  const std::string path = PrinterPath(out, out.device);
  out.notice = FinishPrinterNote(path);
  if (!BeginPrintout(out.fd, path, out.stallMillis, out.ops, &out.error))
    return false;
  ::fstat(out.fd, &st);  // the length before, under the lock
  bool ok = WriteHeld(out);
  if (!ok && ::ftruncate(out.fd, st.st_size) != 0) {
    ::flock(out.fd, LOCK_UN);  // the note stays: the next start cuts back
    return false;
  }
  int error = 0;
  if (!EndPrintout(out.fd, path, out.ops, &error) && ok) {
    out.error = error;
    ok = false;
  }
  return ok;
}

void WritePending(ReportOutput& out) {
  if (out.pending.empty() && out.held < 0) return;
  if (!out.failed && out.fd < 0 && IsPrinter(out.device)) {
    const int error = TryOpen(out);
    if (out.fd < 0 && error != 0) out.error = error;  // these bytes are dropped
  }
  if (!out.failed && out.fd >= 0 && !Append(out)) out.failed = true;
  DropHeld(out);
}

// Moves the bytes held in memory to the scratch file; when it cannot be
// had, the run's printout is lost and the error says why.
void HoldInScratch(ReportOutput& out) {
  int error = 0;
  if (out.held < 0) out.held = OpenScratchDescriptor(&error);
  if (out.held < 0 || !WriteFully(out.held, out.pending, {}, &error)) {
    out.failed = true;
    out.heldLost = true;
    out.error = error;
    DropHeld(out);
    return;
  }
  out.pending.clear();
}

void Queue(ReportOutput& out, const std::string& bytes) {
  if (out.failed || !IsPrinter(out.device)) return;
  out.pending += bytes;
  if (out.pending.size() >= kHeldInMemory) HoldInScratch(out);
}

}  // namespace

ReportOutput::~ReportOutput() { CloseReportOutput(*this); }

int OpenPrinterFile(const std::string& path, mode_t newMode, int* error,
                    std::string* refused, bool* made) {
  // O_NONBLOCK: a FIFO with no reader fails at once (ENXIO) instead of
  // waiting for one for ever.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  int fd =
      ::open(path.c_str(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, newMode);
  if (made) *made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  if (fd < 0) {
    const int failed = errno;
    struct stat st {};
    if (failed == ENOENT && ::lstat(path.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      *refused = "IS A LINK TO NO FILE";
    } else {
      *error = failed;
    }
    return -1;
  }
  *refused = UntrustedReason(fd, path);
  if (refused->empty()) return fd;
  ::close(fd);
  return -1;
}

bool IsScreen(const ReportOutput& out) { return out.device == "CON"; }

std::string PrinterPath(const ReportOutput& out, const std::string& device) {
  return out.printerFile.empty() ? device : out.printerFile;
}

void OpenReportOutput(ReportOutput& out, const std::string& device) {
  CloseReportOutput(out);
  out.device = device;
  if (!IsPrinter(device)) return;
  IgnoreBrokenPipes();
  TryOpen(out);
}

void OpenReportOutput(ReportOutput& out, const std::string& device,
                      OutputGuard& guard) {
  if (IsPrinter(device) &&
      RefuseOutput(guard, PrinterPath(out, device), "PRINTER OUTPUT")) {
    CloseReportOutput(out);
    out.device = device;
    out.failed = true;
    return;
  }
  OpenReportOutput(out, device);
}

void SendLine(Screen& s, ReportOutput& out, const std::string& line) {
  if (IsScreen(out)) {
    ConsolePrint(s, line, true);
    return;
  }
  PrintLine(out, line);
}

void PrintLine(ReportOutput& out, std::string_view line) {
  std::string text(line);
  text += "\r\n";
  Queue(out, text);
}

void SendPart(Screen& s, ReportOutput& out, std::string_view text) {
  if (IsScreen(out)) {
    ConsolePrint(s, text, false);
    return;
  }
  PrintPart(out, text);
}

void PrintPart(ReportOutput& out, std::string_view text) {
  Queue(out, std::string(text));
}

void SendFormFeed(Screen&, ReportOutput& out) { PrintFormFeed(out); }

void PrintFormFeed(ReportOutput& out) { Queue(out, "\f\r\n"); }

void FlushReportOutput(ReportOutput& out) { WritePending(out); }

void DropReportOutput(ReportOutput& out) { DropHeld(out); }

void CloseReportOutput(ReportOutput& out) {
  WritePending(out);
  if (out.fd >= 0) ::close(out.fd);
  out.fd = -1;
  out.device.clear();
  DropHeld(out);
  out.failed = false;
  out.heldLost = false;
  out.error = 0;
  out.refused.clear();
  out.notice.clear();
}

void ReportLostOutput(const ReportOutput& out, OutputGuard& guard) {
  if (!IsPrinter(out.device)) return;
  const std::string path = PrinterPath(out, out.device);
  if (!out.notice.empty()) guard.warnings.push_back(out.notice);
  if (!out.refused.empty()) {
    guard.warnings.push_back("PRINTER OUTPUT NOT WRITTEN: " + path + " " +
                             out.refused);
    return;
  }
  if (out.error == 0) return;
  if (out.heldLost) {
    guard.warnings.push_back("PRINTER OUTPUT NOT WRITTEN: " + path +
                             ": ITS TEMPORARY FILE: " + ErrorText(out.error));
  } else {
    ReportFailedOutput(guard, path, "PRINTER OUTPUT", out.error);
  }
}

}  // namespace tmx
