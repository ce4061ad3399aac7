/*
 * Text output and key input over an in-memory grid of cells. Writers change only the cells and the
 * cursor fields; the backend gets to see them through PresentScreen or a key read. Without a
 * backend a poll finds no key and a wait answers Enter, so callers that wait still move on.
 */
#include "ui/screen.h"

#include <algorithm>

#include "ui/key_help.h"
#include "ui/screen_backend.h"

namespace tmx {

namespace {

// Moves every row up by one and blanks the last row, as a console does.
void ScrollUp(Screen& s) {
  // The ranges overlap, which std::copy permits here because the destination starts before the
  // source.
  std::copy(s.cells.begin() + kCols, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - kCols, s.cells.end(), Cell{' ', ColourNormal});
}

void NewLine(Screen& s) {
  s.cursorCol = 1;
  if (++s.cursorRow > kRows) {
    ScrollUp(s);
    s.cursorRow = kRows;
  }
}

}  // namespace

void ScreenWriter(Screen& s, std::string_view text, int row, int column,
                  std::uint8_t colour) {
  // Row 25, column 79 gives 24 * 80 + 78 = 1998, so two characters fit and a third is dropped.
  long index = static_cast<long>(row - 1) * kCols + (column - 1);
  for (char c : text) {
    // The index advances even for skipped characters, so text starting before the first cell still
    // shows its tail in the right place.
    if (index >= 0 && index < kRows * kCols) {
      s.cells[index] = Cell{static_cast<std::uint8_t>(c), colour};
    }
    ++index;
  }
}

void ConsolePrint(Screen& s, std::string_view text, bool lineEnd) {
  for (char c : text) {
    if (c == '\r') {
      s.cursorCol = 1;
    } else if (c == '\n') {
      // A console line feed moves down; with the CR before it, to column 1.
      int col = s.cursorCol;
      NewLine(s);
      s.cursorCol = col;
    } else {
      // The wrap is deferred: filling column 80 leaves cursorCol at 81, and only a further
      // character starts a new row, so exactly 80 characters do not scroll.
      if (s.cursorCol > kCols) NewLine(s);
      s.At(s.cursorRow, s.cursorCol).ch = static_cast<std::uint8_t>(c);
      ++s.cursorCol;
    }
  }
  if (lineEnd) NewLine(s);
}

void MoveCursor(Screen& s, int row, int column) {
  s.cursorRow = std::clamp(row, 1, kRows);
  s.cursorCol = std::clamp(column, 1, kCols);
}

void ClearScreen(Screen& s) {
  s.cells.fill(Cell{' ', ColourNormal});
  s.cursorRow = 1;
  s.cursorCol = 1;
}

void HideCursor(Screen& s) { s.cursorVisible = false; }
void ShowCursor(Screen& s) { s.cursorVisible = true; }

void PresentScreen(Screen& s) {
  if (s.backend) s.backend->Present(s);
}

int PollKey(Screen& s) { return s.backend ? s.backend->ReadKey(s, false) : 0; }

bool ProgramEnding(const Screen& s) {
  return s.backend != nullptr && s.backend->Ending();
}

int WaitKey(Screen& s) {
  for (;;) {
    int key = s.backend ? s.backend->ReadKey(s, true) : KeyEnter;
    if (key != 0) return key;
  }
}

void Beep(Screen& s) {
  if (s.backend) s.backend->Beep();
}

std::int64_t TickCount(Screen& s) { return s.backend ? s.backend->Ticks() : 0; }

int AnyKeyPrompt(Screen& s, int row, int column) {
  ScreenWriter(s, "\x11 PRESS ANY KEY TO CONTINUE \x10", row, column,
               ColourBright);
  int key = WaitKey(s);
  // The sign matters: a positive 59 is the character ';', which counts as any other key.
  while (key == -ScanF1) {
    ShowKeyHelp(s,
                "any key   goes on\n"
                "Esc       in a list or listing: ends it, back to the menu");
    key = WaitKey(s);
  }
  return key;
}

std::string ReadConsoleLine(Screen& s) {
  std::string line;
  for (;;) {
    int key = WaitKey(s);
    if (key == KeyEnter) {
      ConsolePrint(s, "", true);
      return line;
    }
    if (key == KeyBackspace) {
      // Erasing stops at column 1, so input that has wrapped cannot be taken back across the row
      // break.
      if (!line.empty() && s.cursorCol > 1) {
        line.pop_back();
        --s.cursorCol;
        s.At(s.cursorRow, s.cursorCol).ch = ' ';
      }
    } else if (key >= 32 && key <= 255 && key != 127) {
      line.push_back(static_cast<char>(key));
      ConsolePrint(s, std::string(1, static_cast<char>(key)), false);
    }
  }
}

}  // namespace tmx
