// The 25x80 cell screen and the operations every screen of the program uses.
// Everything visible lives in the cells; a backend only presents them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// The three colour attributes (PC text attributes), fixed for the whole run.
inline constexpr std::uint8_t ColourHighlight = 112;  // black on light grey
inline constexpr std::uint8_t ColourNormal = 7;       // light grey on black
inline constexpr std::uint8_t ColourBright = 15;      // bright white on black

// Key codes: 0 no key, > 0 the character code, < 0 the negated scan code.
inline constexpr int KeyBackspace = 8;
inline constexpr int KeyEnter = 13;
inline constexpr int KeyEsc = 27;
inline constexpr int ScanF1 = 59;  // the help key
inline constexpr int ScanHome = 71;
inline constexpr int ScanUp = 72;
inline constexpr int ScanPgUp = 73;
inline constexpr int ScanLeft = 75;
inline constexpr int ScanRight = 77;
inline constexpr int ScanEnd = 79;
inline constexpr int ScanDown = 80;
inline constexpr int ScanPgDn = 81;
inline constexpr int ScanIns = 82;
inline constexpr int ScanDel = 83;

// Text of 80 blanks, used to fill short texts out to a width.
inline const std::string BlankLine(80, ' ');

struct Cell {
  std::uint8_t ch = ' ';  // code page 437
  std::uint8_t attr = ColourNormal;
  bool operator==(const Cell&) const = default;
};

class ScreenBackend;

struct Screen {
  std::array<Cell, kRows * kCols> cells{};
  int cursorRow = 1;  // 1-based
  int cursorCol = 1;
  bool cursorVisible = true;
  ScreenBackend* backend = nullptr;

  Cell& At(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  const Cell& At(int row, int col) const {
    return cells[(row - 1) * kCols + (col - 1)];
  }
};

// Writes text into consecutive cells from (row, column) in the given colour;
// runs on into the next row past column 80, never scrolls, cursor unchanged.
void ScreenWriter(Screen& s, std::string_view text, int row, int column,
                  std::uint8_t colour);
// Console output at the cursor: wraps after column 80, scrolls up one row past
// row 25, keeps the colours of the cells it writes. CR and LF move the cursor.
void ConsolePrint(Screen& s, std::string_view text, bool lineEnd);
void MoveCursor(Screen& s, int row, int column);
void ClearScreen(Screen& s);
void HideCursor(Screen& s);
void ShowCursor(Screen& s);
// Sends the cells to the display now. A screen that waits for a key is shown
// by the wait; this is for a screen that long work follows, and for the last
// state of a run before the next screen replaces it.
void PresentScreen(Screen& s);
// The next waiting key, or 0 at once.
int PollKey(Screen& s);
// Waits for a key and returns its code.
int WaitKey(Screen& s);
// True once the program is to end without the user's choice (see
// ScreenBackend::Ending): a run stopped by it keeps nothing it made.
bool ProgramEnding(const Screen& s);
void Beep(Screen& s);
// Monotonic tick count, 18.2 ticks per second.
std::int64_t TickCount(Screen& s);
// "◄ PRESS ANY KEY TO CONTINUE ►" at (row, column), then one key, returned
// so a listing's page prompt can end the listing on Esc. F1 first shows the
// prompt's keys and waits on.
int AnyKeyPrompt(Screen& s, int row, int column);
// One line of echoed console input at the cursor, ended by Enter.
std::string ReadConsoleLine(Screen& s);

}  // namespace tmx
