#include "ui/terminal_render.h"

#include <algorithm>

#include "logdata/cp437.h"

namespace tmx {

namespace {

// PC colours are numbered blue=1, green=2, red=4; ANSI has red=1, blue=4.
int AnsiColour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

void AppendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace

std::string AttrSgr(std::uint8_t attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  int fgCode = fg >= 8 ? 90 + AnsiColour(fg - 8) : 30 + AnsiColour(fg);
  return "\x1b[0;" + std::to_string(fgCode) + ';' +
         std::to_string(40 + AnsiColour(bg)) + 'm';
}

std::string RenderChanges(TerminalShown& shown, const Screen& screen) {
  std::string out;
  bool full = !shown.known;
  if (full) {
    // Clearing first also blanks whatever lies outside 80x25 on a big window.
    out += "\x1b[?25l\x1b[0m\x1b[2J";
    shown.cursorVisible = false;
    shown.cursorRow = 0;
    shown.attr = -1;
  }
  for (int i = 0; i < kRows * kCols; ++i) {
    const Cell& cell = screen.cells[i];
    if (!full && shown.cells[i] == cell) continue;
    int row = i / kCols + 1;
    int col = i % kCols + 1;
    // A visible cursor hopping across the changes would flicker.
    if (shown.cursorVisible) {
      out += "\x1b[?25l";
      shown.cursorVisible = false;
    }
    if (shown.cursorRow != row || shown.cursorCol != col) {
      AppendCursorTo(out, row, col);
    }
    if (shown.attr != cell.attr) {
      out += AttrSgr(cell.attr);
      shown.attr = cell.attr;
    }
    out += Cp437ToUtf8(cell.ch);
    shown.cells[i] = cell;
    // After the last column terminals differ (pending wrap or not), so the
    // next cell is always placed explicitly.
    shown.cursorRow = col == kCols ? 0 : row;
    shown.cursorCol = col + 1;
  }
  if (screen.cursorVisible) {
    int row = std::clamp(screen.cursorRow, 1, kRows);
    int col = std::clamp(screen.cursorCol, 1, kCols);
    if (shown.cursorRow != row || shown.cursorCol != col) {
      AppendCursorTo(out, row, col);
      shown.cursorRow = row;
      shown.cursorCol = col;
    }
    if (!shown.cursorVisible) out += "\x1b[?25h";
  } else if (shown.cursorVisible) {
    out += "\x1b[?25l";
  }
  shown.cursorVisible = screen.cursorVisible;
  shown.known = true;
  return out;
}

std::string RenderTooSmall(int rows, int cols) {
  std::string text = "Please make this window at least 80x25 (it is " +
                     std::to_string(cols) + 'x' + std::to_string(rows) + ").";
  if (cols >= 1 && static_cast<int>(text.size()) > cols) text.resize(cols);
  return "\x1b[?25l\x1b[0m\x1b[2J\x1b[H" + text;
}

std::string RenderKeptPage(const Screen& screen) {
  std::string out;
  std::string pendingRows;  // blank rows, kept only if text follows them
  for (int row = 1; row <= kRows; ++row) {
    int last = kCols;
    while (last >= 1 && IsBlank(screen.At(row, last).ch)) --last;
    std::string line;
    for (int col = 1; col <= last; ++col) line += Cp437ToUtf8(screen.At(row, col).ch);
    line += '\n';
    if (last == 0) {
      pendingRows += line;
    } else {
      out += pendingRows;
      out += line;
      pendingRows.clear();
    }
  }
  return out;
}

}  // namespace tmx
