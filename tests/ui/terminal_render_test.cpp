/*
 * Checks the bytes that take a terminal from what it last showed to the current Screen.
 * RenderChanges compares the Screen with a TerminalShown, returns the sequences and glyphs for the
 * difference and brings the record up to date, so successive updates must share one TerminalShown.
 * Several tests make a first call just to set that baseline, then edit the Screen and compare
 * exact bytes. Where only the picture matters, FakeTerminal replays the output into a Screen of
 * its own. The remaining tests cover the page printed as plain text, the notice for a small
 * window, and the choice of ASCII or colourless output.
 */
#include "ui/terminal_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "logdata/cp437.h"
#include "ui/terminal_env.h"

namespace tmx {
namespace {

// A tiny terminal that understands just the sequences an update may use, so
// tests can check what the bytes draw rather than how they are spelled.
struct FakeTerminal {
  Screen screen;  // what it shows; cursorVisible as set by ?25h/?25l
  // PC attribute for the next glyph, or -1 while no colour is set. A glyph that arrives at -1
  // clears understood, so an update has to choose a colour before drawing.
  int attr = -1;
  // Nothing sets it back to true, so one check covers all output applied so far.
  bool understood = true;

  // Splits the output into control sequences, passed to Control, and UTF-8 glyphs, turned back
  // into code page 437 through a reverse table. The table leaves out code 0, so output meant for
  // this terminal should come from cells holding 1 to 255.
  void Apply(const std::string& out) {
    std::map<std::string, std::uint8_t> glyphs;
    for (int c = 1; c < 256; ++c) glyphs[std::string(Cp437ToUtf8(c))] = c;
    size_t i = 0;
    while (i < out.size()) {
      if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
        size_t end = out.find_first_of("HJmhl", i + 2);
        std::string params = out.substr(i + 2, end - i - 2);
        Control(params, out[end]);
        i = end + 1;
        continue;
      }
      // Takes in the continuation bytes, those of the form 10xxxxxx, so a box character of three
      // bytes is looked up as one glyph.
      size_t len = 1;
      while (i + len < out.size() && (out[i + len] & 0xC0) == 0x80) ++len;
      auto g = glyphs.find(out.substr(i, len));
      // Column 81 is refused rather than wrapped: after filling column 80 an update must place the
      // cursor again before it draws more.
      if (g == glyphs.end() || attr < 0 || screen.cursorCol > kCols) {
        understood = false;
      } else {
        screen.At(screen.cursorRow, screen.cursorCol++) =
            Cell{g->second, static_cast<std::uint8_t>(attr)};
      }
      i += len;
    }
  }

  void Control(const std::string& p, char final) {
    if (final == 'H') {
      size_t semi = p.find(';');
      screen.cursorRow = std::stoi(p.substr(0, semi));
      screen.cursorCol = std::stoi(p.substr(semi + 1));
    } else if (final == 'J' && p == "2") {
      // Fills with a cell the tests don't draw, so an update that clears and then skips the blank
      // cells fails the comparison.
      screen.cells.fill(Cell{'?', 0});  // whatever the terminal clears to
    } else if (final == 'm' && p == "0") {
      attr = -1;
    } else if (final == 'm' && p.size() == 7 && p.rfind("0;", 0) == 0) {
      int fg = std::stoi(p.substr(2, 2));
      int bg = std::stoi(p.substr(5, 2));
      // ANSI has red in bit 0 and blue in bit 2, the PC attribute the reverse, so the two bits are
      // swapped. For "0;93;44" the foreground 3 becomes 6, plus 8 for bright, and the background 4
      // becomes 1, giving 0x1E.
      auto pc = [](int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); };
      attr = (fg >= 90 ? 8 + pc(fg - 90) : pc(fg - 30)) | (pc(bg - 40) << 4);
    } else if ((final == 'h' || final == 'l') && p == "?25") {
      screen.cursorVisible = final == 'h';
    } else {
      understood = false;
    }
  }
};

// Common starting screen. Its last cells are normal, so after a first update the terminal is left
// in the normal colour, and later tests expect no colour sequence before normal text.
Screen Sample() {
  Screen s;
  ClearScreen(s);
  ScreenWriter(s, "\xc9\xcd\xcd\xbb Main menu", 1, 1, ColourHighlight);
  ScreenWriter(s, "Records: 1234", 12, 30, ColourBright);
  MoveCursor(s, 20, 5);
  return s;
}

TEST(AttrSgr, MapsPcColoursToAnsi) {
  // Only eight background colours are sent, so the top bit of 0xF0 is dropped and it gives the
  // same sequence as black on light grey.
  const std::vector<std::pair<int, std::string>> cases = {
      {ColourHighlight, "\x1b[0;30;47m"},
      {ColourNormal, "\x1b[0;37;40m"},
      {ColourBright, "\x1b[0;97;40m"},
      {0x01, "\x1b[0;34;40m"},
      {0x04, "\x1b[0;31;40m"},
      {0x1E, "\x1b[0;93;44m"},
      {0x4A, "\x1b[0;92;41m"},
      {0xF0, "\x1b[0;30;47m"},
  };
  for (const auto& [attr, sgr] : cases) {
    SCOPED_TRACE(attr);
    EXPECT_EQ(AttrSgr(static_cast<std::uint8_t>(attr)), sgr);
  }
}

TEST(RenderChanges, FirstUpdateDrawsEverythingThenNothingIsSent) {
  Screen s = Sample();
  TerminalShown shown;
  FakeTerminal term;
  term.Apply(RenderChanges(shown, s));
  EXPECT_TRUE(term.understood);
  EXPECT_EQ(term.screen.cells, s.cells);
  EXPECT_TRUE(term.screen.cursorVisible);
  EXPECT_EQ(term.screen.cursorRow, 20);
  EXPECT_EQ(term.screen.cursorCol, 5);
  EXPECT_EQ(RenderChanges(shown, s), "");
}

TEST(RenderChanges, SendsOnlyTheChangedRuns) {
  Screen s = Sample();
  // With the cursor hidden the output holds no cursor sequences around the runs, which keeps the
  // expected strings to the changed cells.
  HideCursor(s);
  TerminalShown shown;
  RenderChanges(shown, s);
  s.At(5, 10).ch = 'X';
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[5;10HX");
  ScreenWriter(s, "ab", 7, 79, ColourNormal);
  s.At(7, 3).ch = 'c';
  // Past column 80 the next cell is placed again.
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[7;3Hc\x1b[7;79Hab");
  // Row 8 column 1 directly follows the last cell drawn, yet it gets its own position, since
  // nothing relies on the terminal wrapping after column 80.
  ScreenWriter(s, "d", 8, 1, ColourNormal);
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[8;1Hd");
}

TEST(RenderChanges, ColourChangesEmitSgrOnlyWhenTheAttributeChanges) {
  Screen s = Sample();
  HideCursor(s);
  TerminalShown shown;
  RenderChanges(shown, s);
  ScreenWriter(s, "HI", 3, 1, ColourHighlight);
  // The second run gets a position but no colour, because highlight is still in force from row 3.
  ScreenWriter(s, "yo", 4, 1, ColourHighlight);
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[3;1H\x1b[0;30;47mHI\x1b[4;1Hyo");
  s.At(3, 1).attr = ColourBright;  // same character, new colour
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[3;1H\x1b[0;97;40mH");
}

TEST(RenderChanges, BoxCharactersComeOutAsUtf8) {
  Screen s = Sample();
  HideCursor(s);
  TerminalShown shown;
  RenderChanges(shown, s);
  ScreenWriter(s, "\xc8\xcd\xbc\xb3\xdb", 2, 1, ColourNormal);
  std::string out = RenderChanges(shown, s);
  // The last cell drawn was normal too, so no colour is sent.
  EXPECT_EQ(out, "\x1b[2;1H╚═╝│█");
}

TEST(RenderChanges, PlacesShowsAndHidesTheCursor) {
  Screen s = Sample();
  TerminalShown shown;
  RenderChanges(shown, s);
  MoveCursor(s, 3, 4);
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[3;4H");
  HideCursor(s);
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[?25l");
  ShowCursor(s);
  EXPECT_EQ(RenderChanges(shown, s), "\x1b[?25h");
  // Drawing elsewhere hides it meanwhile and brings it back where it was.
  s.At(1, 1).ch = 'Z';
  // A new terminal receives this one update, so the final cursor position has to come from these
  // bytes and not from earlier calls.
  FakeTerminal term;
  term.screen.cursorVisible = true;
  std::string out = RenderChanges(shown, s);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << out;
  term.Apply(out);
  EXPECT_TRUE(term.screen.cursorVisible);
  EXPECT_EQ(term.screen.cursorRow, 3);
  EXPECT_EQ(term.screen.cursorCol, 4);
}

// Random edits, each followed by an update: the terminal always ends up
// showing exactly the screen.
TEST(RenderChanges, KeepsATerminalInStepThroughRandomEdits) {
  std::mt19937 rng(42);
  Screen s = Sample();
  TerminalShown shown;
  FakeTerminal term;
  const std::uint8_t attrs[] = {ColourNormal, ColourHighlight, ColourBright,
                                0x1E};
  for (int round = 0; round < 200; ++round) {
    int edits = rng() % 30;
    // Between 0 and 29 edits a round, so some rounds change nothing but the cursor.
    for (int e = 0; e < edits; ++e) {
      Cell& c = s.cells[rng() % s.cells.size()];
      c = Cell{static_cast<std::uint8_t>(1 + rng() % 255), attrs[rng() % 4]};
    }
    MoveCursor(s, 1 + rng() % kRows, 1 + rng() % kCols);
    s.cursorVisible = rng() % 3 != 0;
    // Clearing known makes the next update draw the whole screen again, whatever the record holds.
    if (round == 100) shown.known = false;  // e.g. after a resize
    term.Apply(RenderChanges(shown, s));
    ASSERT_TRUE(term.understood) << "round " << round;
    ASSERT_EQ(term.screen.cells, s.cells) << "round " << round;
    ASSERT_EQ(term.screen.cursorVisible, s.cursorVisible);
    // A hidden cursor may be left anywhere, so its position is compared only while it shows.
    if (s.cursorVisible) {
      ASSERT_EQ(term.screen.cursorRow, s.cursorRow);
      ASSERT_EQ(term.screen.cursorCol, s.cursorCol);
    }
  }
}

TEST(RenderKeptPage, PrintsRowsTrimmedUpToTheLastText) {
  Screen s;
  ClearScreen(s);
  EXPECT_EQ(RenderKeptPage(s), "");
  ScreenWriter(s, "Done.   ", 1, 1, ColourBright);
  // Columns 78 to 80 of row 3: the 77 leading blanks are kept, the empty row 2 still gives a line
  // end, and the blank rows below print nothing.
  ScreenWriter(s, "\xc8\xcd\xbc", 3, 78, ColourHighlight);
  EXPECT_EQ(RenderKeptPage(s), "Done.\n\n" + std::string(77, ' ') + "╚═╝\n");
}

TEST(RenderTooSmall, AsksForTheSizeWithinTheWidth) {
  std::string out = RenderTooSmall(20, 40);
  // Skips the three bytes of the last home sequence; the 40 bytes that follow must fill the given
  // width exactly.
  size_t text = out.rfind("\x1b[H") + 3;
  EXPECT_EQ(out.size() - text, 40u);
  EXPECT_NE(out.find("80x25"), std::string::npos);
  EXPECT_NE(RenderTooSmall(24, 100).find("100x24"), std::string::npos);
}

// Outside a UTF-8 locale every byte sent is ASCII: boxes, rules and arrows
// as + - | = < >, the rest of code page 437 beyond ASCII as ?.
TEST(RenderChanges, InAsciiEveryByteIsAscii) {
  TerminalStyle ascii;
  ascii.ascii = true;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xc9\xcd\xbb", "+=+"},      {"\xba \xb3", "| |"},
      {"\xc8\xc4\xbc", "+-+"},      {"\x11 OK \x10", "< OK >"},
      {"\xaf x \xae", "> x <"},     {"\x18\x19", "^v"},
      {"\xcf\xd1\xcc\xb9", "++++"}, {"\x82\xe1", "??"},
      {std::string(1, '\0'), " "},
  };
  for (const auto& [cp437, shown] : cases) {
    std::string glyphs;
    for (char c : cp437) glyphs += GlyphOf(static_cast<std::uint8_t>(c), ascii);
    EXPECT_EQ(glyphs, shown) << shown;
  }
  Screen s;
  ClearScreen(s);
  // Puts each of the 256 codes in one cell, filling rows 1 to 3 and the first 16 columns of row 4.
  for (int c = 0; c < 256; ++c) s.cells[c].ch = static_cast<std::uint8_t>(c);
  TerminalShown shown;
  const std::string out =
      RenderChanges(shown, s, ascii) + RenderKeptPage(s, ascii);
  // The cast matters where char is signed: a byte of 128 or more would be negative there and pass
  // the comparison.
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 128u);
  // Without the style the same screen needs UTF-8.
  TerminalShown utf8;
  // Needs a fresh record, as the first one already counts this screen as shown.
  const std::string wide = RenderChanges(utf8, s);
  EXPECT_NE(
      std::find_if(wide.begin(), wide.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 128; }),
      wide.end());
}

// NO_COLOR: the three colours become plain, reverse video and bold.
TEST(AttrSgr, WithoutColourOnlyReverseAndBold) {
  TerminalStyle plain;
  plain.noColour = true;
  EXPECT_EQ(AttrSgr(ColourNormal, plain), "\x1b[0m");
  EXPECT_EQ(AttrSgr(ColourHighlight, plain), "\x1b[0;7m");
  EXPECT_EQ(AttrSgr(ColourBright, plain), "\x1b[0;1m");
  Screen s = Sample();
  TerminalShown shown;
  const std::string out = RenderChanges(shown, s, plain);
  EXPECT_NE(out.find("\x1b[0;7m\u2554"), std::string::npos);
  // Pieces of colour sequences that can't match a cursor position, whose row before the semicolon
  // is at most 25.
  for (const char* colour : {"30;", "37;", "97;", ";40m", ";47m"}) {
    EXPECT_EQ(out.find(colour), std::string::npos) << colour;
  }
}

TEST(TerminalEnv, TermAndLocaleDecideHowTheScreenIsSent) {
  for (const char* t : {"xterm", "tmux-256color", "linux", "screen"}) {
    EXPECT_TRUE(TerminalTypeUsable(t)) << t;
  }
  EXPECT_FALSE(TerminalTypeUsable(nullptr));
  for (const char* t : {"", "dumb", "unknown"})
    EXPECT_FALSE(TerminalTypeUsable(t)) << t;

  // Both spellings of UTF-8 keep the box glyphs; the other character sets tried here switch to
  // ASCII.
  EXPECT_FALSE(StyleFor(nullptr, "UTF-8").ascii);
  EXPECT_FALSE(StyleFor(nullptr, "utf8").ascii);
  EXPECT_TRUE(StyleFor(nullptr, "ANSI_X3.4-1968").ascii);
  EXPECT_TRUE(StyleFor(nullptr, "ISO-8859-1").ascii);
  EXPECT_FALSE(StyleFor(nullptr, "UTF-8").noColour);
  EXPECT_FALSE(StyleFor("", "UTF-8").noColour);  // set but empty: colour stays
  EXPECT_TRUE(StyleFor("1", "UTF-8").noColour);
}

}  // namespace
}  // namespace tmx
