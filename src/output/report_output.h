// The output channel of the reports: the screen ("CON") or a printer
// ("LPT1", "LPT2"); any other name (the batch report's "NUL") takes every
// line and drops it. A printer is a file of that name in the current directory,
// opened for appending, so it can be a symlink to a printer device or a FIFO
// read by a spooler, and nothing printed before is lost.
//
// A run's printout is held back (in memory, then in a scratch file, so a
// listing of any length costs little memory) and handed to the printer file
// in one go when the run is over, so a run that is stopped before its end
// prints nothing of it. A regular printer file gets it under a note
// (printer_note.h), so that even a kill leaves all of it or none.
//
// A missing printer file is made under its name only, never through a link;
// an existing one that another user could have put there or can write is
// refused (own_file.h).
//
// The program must never hang on a printer. Files are opened non-blocking: a
// FIFO without a reader cannot be opened then, so the open is tried again when
// the output is flushed, and what still finds no reader is dropped. A reader
// that takes no bytes for stallMillis loses the rest of the run's output.
// Write failures are not reported; the output is simply missing.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "files/file_guard.h"
#include "files/file_ops.h"
#include "ui/screen.h"

namespace tmx {

struct ReportOutput {
  std::string device;     // "CON", "LPT1", "LPT2"; empty while closed
  int fd = -1;            // the printer file
  std::string pending;    // printer bytes not yet written, in memory
  int held = -1;          // what came before them, in a scratch file
  bool heldLost = false;  // the scratch file failed (error says why)
  bool failed = false;    // a write failed; later output is dropped
  int error = 0;  // why a printer file lost output (errno); 0 if it did not
  // Why the printer file is not to be used ("IS NOT YOURS", ...); its
  // output is then dropped.
  std::string refused;
  // The line about an interrupted printout cut out of the printer file
  // before this one was appended; "" when there was none.
  std::string notice;
  // The mode of a printer file the run creates, as the umask allows it: the
  // log's, so that a listing of a private log stays private.
  mode_t newFileMode = 0666;
  FileOps ops;  // how the printer file is written (tests make it fail)
  int stallMillis = 10000;  // longest wait for a printer to take bytes
  // The file both printers write to instead of their own names; kept from
  // one run to the next (tmxreport --report --to FILE sets it).
  std::string printerFile;
  ReportOutput() = default;
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  ~ReportOutput();
};

bool IsScreen(const ReportOutput& out);
// Opens a printer file for appending as a run does: a missing one is made
// (newMode, as the umask allows) under its own name only, never through a
// link; an existing one is opened with its links followed (a link to a
// printer device), without blocking, and kept only when it is to be trusted
// (own_file.h). Returns the descriptor, or -1 with either errno in *error or
// the reason it is refused in *refused ("IS A LINK TO NO FILE", "IS NOT
// YOURS", ...). *made, when given, says whether this call made the file.
int OpenPrinterFile(const std::string& path, mode_t newMode, int* error,
                    std::string* refused, bool* made = nullptr);
// Closes whatever was open and opens the named device.
void OpenReportOutput(ReportOutput& out, const std::string& device);
// The same, but a printer file that is one of the guard's kept files is not
// opened: its output is dropped and the guard records why.
void OpenReportOutput(ReportOutput& out, const std::string& device,
                      OutputGuard& guard);
// One line: console text at the cursor on the screen, CR LF on a printer.
void SendLine(Screen& s, ReportOutput& out, const std::string& line);
// Part of a line, with no line end: a very long line goes out in pieces
// (SendLine ends it).
void SendPart(Screen& s, ReportOutput& out, std::string_view text);
// A line holding the form feed character alone; nothing on the screen.
void SendFormFeed(Screen& s, ReportOutput& out);
// The same two for a run without a screen, on a printer channel ("LPT1",
// "LPT2", "NUL"): the bytes SendLine, SendPart and SendFormFeed queue there.
void PrintLine(ReportOutput& out, std::string_view line);
void PrintPart(ReportOutput& out, std::string_view text);
void PrintFormFeed(ReportOutput& out);
// The file a printer device writes to.
std::string PrinterPath(const ReportOutput& out, const std::string& device);
// Hands everything sent so far to the printer file; what finds no file to
// go to is dropped (and its errno kept in `error`).
void FlushReportOutput(ReportOutput& out);
// Forgets everything sent and not handed on yet: a run that did not end
// whole prints nothing.
void DropReportOutput(ReportOutput& out);
// Flushes, then closes.
void CloseReportOutput(ReportOutput& out);
// After a flush: the one line saying that printer output was lost or
// refused and why, added to the guard's warnings (after the line about an
// interrupted printout cut out of the file, if any); nothing when all of it
// was written.
void ReportLostOutput(const ReportOutput& out, OutputGuard& guard);

}  // namespace tmx
