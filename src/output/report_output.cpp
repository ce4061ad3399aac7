#include "output/report_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/file_ops.h"

namespace tmx {
namespace {

// Printer bytes are handed on in pieces of this size, so a long listing
// does not pile up in memory.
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

void TryOpen(ReportOutput& out) {
  // O_NONBLOCK: a FIFO with no reader fails at once (ENXIO) instead of
  // waiting for one for ever.
  out.fd = ::open(PrinterPath(out, out.device).c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                  out.newFileMode);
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

void WritePending(ReportOutput& out) {
  if (out.pending.empty()) return;
  if (!out.failed && out.fd < 0 && IsPrinter(out.device)) {
    TryOpen(out);
    if (out.fd < 0) out.error = errno;  // these bytes are dropped
  }
  if (!out.failed && out.fd >= 0 &&
      !WriteAll(out.fd, out.pending, out.ops, out.stallMillis, out.error)) {
    out.failed = true;
  }
  out.pending.clear();
}

void Queue(ReportOutput& out, const std::string& bytes) {
  if (out.failed || !IsPrinter(out.device)) return;
  out.pending += bytes;
  if (out.pending.size() >= kPieceBytes) WritePending(out);
}

}  // namespace

ReportOutput::~ReportOutput() { CloseReportOutput(*this); }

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
  Queue(out, line + "\r\n");
}

void SendPart(Screen& s, ReportOutput& out, std::string_view text) {
  if (IsScreen(out)) {
    ConsolePrint(s, text, false);
    return;
  }
  Queue(out, std::string(text));
}

void SendFormFeed(Screen&, ReportOutput& out) { Queue(out, "\f\r\n"); }

void FlushReportOutput(ReportOutput& out) { WritePending(out); }

void CloseReportOutput(ReportOutput& out) {
  WritePending(out);
  if (out.fd >= 0) ::close(out.fd);
  out.fd = -1;
  out.device.clear();
  out.pending.clear();
  out.failed = false;
  out.error = 0;
}

void ReportLostOutput(const ReportOutput& out, OutputGuard& guard) {
  if (IsPrinter(out.device) && out.error != 0) {
    ReportFailedOutput(guard, PrinterPath(out, out.device), "PRINTER OUTPUT",
                       out.error);
  }
}

}  // namespace tmx
