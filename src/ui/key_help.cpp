/*
 * Composes the key list for a menu and shows it in a centred box over the current screen.
 * MenuKeyHelp picks the wording from the mode and the kinds of the items, and ShowKeyHelp draws
 * any such text, waits for a key and restores what was there. The menu loop joins the two when F1
 * is pressed and then waits for a fresh key, so the one that closes the box has no other effect.
 */
#include "ui/key_help.h"

#include <algorithm>
#include <vector>

namespace tmx {

namespace {

constexpr int kInnerWidth = 70;  // the widest line the box holds
constexpr char kFooter[] = "Press any key to go back";

// The lines are views into the text, which must outlive them. Empty text gives no lines, and a
// newline at the very end adds no blank one.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Cutting and filling to one width keeps the right border straight and covers the cells
// underneath.
std::string Padded(std::string_view line, int width) {
  std::string text(line.substr(0, static_cast<std::size_t>(width)));
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

bool AnyKind(const MenuScreen& m, int count, ItemKind kind) {
  for (int i = 1; i <= count; ++i) {
    if (m.kinds[i] == kind) return true;
  }
  return false;
}

bool AnyField(const MenuScreen& m, int count) {
  for (int i = 1; i <= count; ++i) {
    if (m.kinds[i] != PickItem) return true;
  }
  return false;
}

}  // namespace

void ShowKeyHelp(Screen& s, std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);
  lines.push_back("");
  lines.push_back(kFooter);
  const int rows = std::min<int>(static_cast<int>(lines.size()), kRows - 4);
  int width = 0;
  for (std::string_view l : lines) width = std::max(width, int(l.size()));
  width = std::min(width, kInnerWidth);
  // The frame adds 2 rows and, with its inner blanks, 4 columns. If kRows is 25, 6 lines give (25
  // - 6 - 2) / 2 + 1 = 9, so the box fills rows 9 to 16.
  const int top = (kRows - rows - 2) / 2 + 1;
  const int left = (kCols - width - 4) / 2 + 1;

  // Must be copied before the first write below, or part of the box would be restored as screen
  // content.
  const Screen before = s;
  const std::string rule(static_cast<std::size_t>(width + 2), '\xC4');
  ScreenWriter(s, "\xDA" + rule + "\xBF", top, left, ColourBright);
  ScreenWriter(s, " KEYS ", top, left + 2, ColourHighlight);
  for (int r = 0; r < rows; ++r) {
    ScreenWriter(s, "\xB3 " + Padded(lines[r], width) + " \xB3",
                 top + 1 + r, left, ColourBright);
  }
  ScreenWriter(s, "\xC0" + rule + "\xD9", top + rows + 1, left, ColourBright);
  HideCursor(s);
  WaitKey(s);
  s.cells = before.cells;
  s.cursorRow = before.cursorRow;
  s.cursorCol = before.cursorCol;
  s.cursorVisible = before.cursorVisible;
}

std::string MenuKeyHelp(const MenuScreen& m, MenuMode mode, int count) {
  std::string help;
  // Tested before the item kinds, since a bar holds pick items only and would otherwise get the
  // list wording.
  if (mode == BarMode) {
    help =
        "Left, Right     move along the menu\n"
        "a first letter  starts that entry\n"
        "Enter           starts the highlighted entry\n"
        "Esc             leaves this menu";
  } else if (!AnyField(m, count)) {
    help = mode == FormMode ? "Up, Down        move along the list\n" : "";
    help +=
        "a first letter  chooses that entry\n"
        "Enter           chooses the highlighted entry\n"
        "Esc             leaves without choosing";
  } else {
    help = mode == FormMode ? "Up, Down, Enter  move from field to field\n"
                            : "Enter            takes the answer\n";
    help +=
        "typing           writes over the field from the cursor\n"
        "Backspace        deletes the character before the cursor";
    if (AnyKind(m, count, ChoiceField))
      help += "\nLeft, Right      change a choice (or type its first letter)";
    // In a form with fields the Esc line is left out; what saves or leaves it is for keyHelp to
    // say.
    if (mode != FormMode) help += "\nEsc              leaves";
  }
  // MenuBar clears keyHelp when it returns, so a screen has to set it again before each call.
  if (!m.keyHelp.empty()) help += "\n" + m.keyHelp;
  return help;
}

}  // namespace tmx
