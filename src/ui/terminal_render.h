// What to write to a VT/xterm-style terminal so that it shows a Screen.
// Pure: the caller writes the returned bytes and keeps the TerminalShown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/screen.h"
#include "ui/terminal_env.h"

namespace tmx {

// What the terminal shows after the bytes sent so far.
struct TerminalShown {
  bool known = false;  // false: contents unknown, the next update repaints all
  std::array<Cell, kRows * kCols> cells{};
  int cursorRow = 0;  // where the terminal's cursor is; 0 = unknown
  int cursorCol = 0;
  bool cursorVisible = false;
  int attr = -1;  // the attribute in effect; -1 = unknown
};

// The SGR sequence selecting a PC text attribute, e.g. "\x1b[0;30;47m";
// without colour, reverse video for a coloured background and bold for a
// bright foreground ("\x1b[0;7m", "\x1b[0;1m", "\x1b[0m").
std::string AttrSgr(std::uint8_t attr, const TerminalStyle& style = {});
// The bytes that show a code page 437 character: its UTF-8 glyph, or in
// ASCII the nearest of + - | = < > ^ v # (? for the rest).
std::string_view GlyphOf(std::uint8_t ch, const TerminalStyle& style = {});
// Bytes that bring the terminal from `shown` to `screen`; only changed runs
// of cells are sent, nothing at all when nothing changed. Updates `shown`.
std::string RenderChanges(TerminalShown& shown, const Screen& screen,
                          const TerminalStyle& style = {});
// A cleared terminal with one line asking for a bigger window.
std::string RenderTooSmall(int rows, int cols);
// The screen's rows as plain UTF-8 lines, trailing blanks trimmed, up to the
// last row that is not blank; empty when the whole screen is blank.
std::string RenderKeptPage(const Screen& screen,
                           const TerminalStyle& style = {});

}  // namespace tmx
