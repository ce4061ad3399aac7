/*
 * Turns the cell grid into byte strings for a terminal and leaves the sending to the caller.
 * RenderChanges compares the screen with a record of what the terminal shows, emits the
 * differences and updates that record as it goes, so its output must be sent whole and in order
 * for the record to stay true. A record whose known flag is false gets a full repaint.
 */
#include "ui/terminal_render.h"

#include <algorithm>
#include <array>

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

constexpr char AsciiOf(int ch) {
  if (ch >= 32 && ch < 127) return static_cast<char>(ch);
  switch (ch) {
    case 0: return ' ';
    case 16:
    case 26:
    case 175: return '>';  // ► → »
    case 17:
    case 27:
    case 174: return '<';  // ◄ ← «
    case 24:
    case 30: return '^';  // ↑ ▲
    case 25:
    case 31: return 'v';  // ↓ ▼
    case 179:
    case 186: return '|';  // │ ║
    case 196: return '-';  // ─
    case 205: return '=';  // ═
    default: break;
  }
  if (ch >= 176 && ch <= 178) return '#';  // shades
  if (ch >= 219 && ch <= 223) return '#';  // blocks
  // 186, 196 and 205 lie in this range too, but the switch has already returned for them.
  if (ch >= 180 && ch <= 218) return '+';  // corners and joins
  return '?';
}

constexpr std::array<char, 256> AsciiTable() {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = AsciiOf(c);
  return table;
}
// What GlyphOf hands out in ASCII, one character per code.
constexpr std::array<char, 256> kAscii = AsciiTable();

}  // namespace

// The ASCII view points into a static table, so it stays valid after the call.
std::string_view GlyphOf(std::uint8_t ch, const TerminalStyle& style) {
  return style.ascii ? std::string_view(&kAscii[ch], 1) : Cp437ToUtf8(ch);
}

// Each sequence starts with 0, a reset, so nothing of the previous attribute lingers.
// ColourHighlight (112) has foreground 0 and background 7, giving 0;30;47; ColourBright (15) gives
// 0;97;40. Without colour they become 0;7 and 0;1.
std::string AttrSgr(std::uint8_t attr, const TerminalStyle& style) {
  if (style.noColour) {
    std::string sgr = "\x1b[0";
    if (((attr >> 4) & 7) != 0) sgr += ";7";
    if ((attr & 8) != 0) sgr += ";1";
    return sgr + 'm';
  }
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  int fgCode = fg >= 8 ? 90 + AnsiColour(fg - 8) : 30 + AnsiColour(fg);
  return "\x1b[0;" + std::to_string(fgCode) + ';' +
         std::to_string(40 + AnsiColour(bg)) + 'm';
}

std::string RenderChanges(TerminalShown& shown, const Screen& screen,
                          const TerminalStyle& style) {
  std::string out;
  bool full = !shown.known;
  if (full) {
    // Clearing first also blanks whatever lies outside 80x25 on a big window.
    out += "\x1b[?25l\x1b[0m\x1b[2J";
    shown.cursorVisible = false;
    // Row 0 and attribute -1 match no real cell, so the first one drawn sends both its position
    // and its colour.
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
    // Neighbouring changed cells need no move, since printing one already leaves the cursor on the
    // next.
    if (shown.cursorRow != row || shown.cursorCol != col) {
      AppendCursorTo(out, row, col);
    }
    if (shown.attr != cell.attr) {
      out += AttrSgr(cell.attr, style);
      shown.attr = cell.attr;
    }
    out += GlyphOf(cell.ch, style);
    shown.cells[i] = cell;
    // After the last column terminals differ (pending wrap or not), so the
    // next cell is always placed explicitly.
    shown.cursorRow = col == kCols ? 0 : row;
    shown.cursorCol = col + 1;
  }
  if (screen.cursorVisible) {
    int row = std::clamp(screen.cursorRow, 1, kRows);
    // ConsolePrint can leave the column at 81 after a full row; the cursor then shows on column
    // 80.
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
  // The text is plain ASCII, so it can be cut at any byte to keep it on one line.
  if (cols >= 1 && static_cast<int>(text.size()) > cols) text.resize(cols);
  return "\x1b[?25l\x1b[0m\x1b[2J\x1b[H" + text;
}

std::string RenderKeptPage(const Screen& screen, const TerminalStyle& style) {
  std::string out;
  std::string pendingRows;  // blank rows, kept only if text follows them
  for (int row = 1; row <= kRows; ++row) {
    int last = kCols;
    while (last >= 1 && IsBlank(screen.At(row, last).ch)) --last;
    std::string line;
    for (int col = 1; col <= last; ++col)
      line += GlyphOf(screen.At(row, col).ch, style);
    line += '\n';
    // With text only in rows 1 and 4, rows 2 and 3 are held back and come out before row 4, while
    // rows 5 to 25 are dropped.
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
