/*
 * Turns the fuzzer's bytes first into a session's starting files, then into its keys. MakeWorld
 * draws the year, the configuration text, which also settles the log's name, and then a log around
 * the same year. SessionKey goes on drawing from the same input, so one draw more or fewer
 * anywhere changes what all the later bytes mean. Keys queued by one call come out of later calls
 * before a new byte is drawn.
 */
#include "fuzz/session_world.h"

#include <array>
#include <string_view>

#include "config/config_slots.h"
#include "ui/screen.h"

namespace tmx::fuzz {

// ConfigText takes the log's name from the first three entries, so their place matters; slot 7 and
// typed names draw from the whole list, the empty name included.
const std::vector<std::string> kFileNames = {
    "A.LOG", "B.LOG", "OLD.LOG", "EXPORT.TXT", "TEMP.DAT", "TMXUSE.DAT",
    "LPT1",  "LPT2",  ""};

namespace {

std::string Two(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10),
                     static_cast<char>('0' + v % 10)};
}

template <std::size_t N>
const char* Pick(FuzzInput& in, const std::array<const char*, N>& from) {
  return from[in.Below(N)];
}

// Random bytes that a configuration line can hold.
std::string SlotBytes(FuzzInput& in, std::size_t max) {
  std::string s = in.Bytes(max);
  // A line end would shift every later slot by a line, and a slash could take a file name out of
  // the scratch directory.
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\x1A' || c == '/') c = '.';
  }
  return s;
}

// Mostly a range around the log's dates, so the reports find records.
std::string DateSetting(FuzzInput& in, unsigned year, bool last) {
  switch (in.Below(12)) {
    case 0: return "  -  -  ";
    case 1: return SlotBytes(in, 10);
    case 2: return Two(in.Below(13)) + "-" + Two(in.Below(32)) + "-  ";
    case 3:
    case 4:
    case 5:
      return Two(1 + in.Below(12)) + "-" + Two(1 + in.Below(31)) + "-" +
             Two(year + in.Below(2));
    // Half the draws land here. For year 90 the pair is 01-01-90 to 12-31-91, which covers every
    // stamp LogText makes, as its dates run at most into the next year.
    default: return last ? "12-31-" + Two(year + 1) : "01-01-" + Two(year);
  }
}

std::string ConfigText(FuzzInput& in, unsigned year, std::string& logName) {
  static constexpr std::array<const char*, 8> kWords = {
      "WP", "COPY", "GAME", "DOC", "9", "A,B", "\"Q\"", " X"};
  std::vector<std::string> slots(651);
  logName = in.Below(8) == 0 ? SlotBytes(in, 12) : kFileNames[in.Below(3)];
  slots[1] = logName;
  slots[2] = DateSetting(in, year, false);
  slots[3] = DateSetting(in, year, true);
  slots[4] = in.Below(2) ? " 65" : SlotBytes(in, 4);
  slots[5] = in.Below(2) ? "150" : SlotBytes(in, 4);
  slots[6] = in.Below(2) ? "0.085" : SlotBytes(in, 6);
  slots[7] = kFileNames[in.Below(static_cast<unsigned>(kFileNames.size()))];
  static constexpr std::array<const char*, 5> kLetters = {"CTC", "DCD", "SMH",
                                                          "WMQT", "YNY"};
  for (int k = 8; k <= 12; ++k) {
    const std::string_view letters = kLetters[k - 8];
    slots[k] = in.Below(8) == 0
                   ? SlotBytes(in, 3)
                   : std::string(1, letters[in.Below(letters.size())]);
  }
  for (int n = 1; n <= kCategories; ++n) {
    if (in.Below(3) != 0) continue;
    slots[CategoryNameSlot(n)] =
        in.Below(4) ? Pick(in, kWords) : SlotBytes(in, 24);
    for (int j = 1; j <= kMatchStrings; ++j) {
      if (in.Below(4) == 0)
        slots[MatchStringSlot(n, j)] =
            in.Below(3) ? Pick(in, kWords) : SlotBytes(in, 6);
    }
  }
  for (int k = 1; k <= kSearchStrings; ++k) {
    if (in.Below(6) == 0)
      slots[SearchSlot(k)] = in.Below(2) ? Pick(in, kWords) : SlotBytes(in, 22);
  }
  std::string text;
  // One file in eight gets a length from 0 to 699 lines: 300 stops it after slot 300, and 699 adds
  // 49 EXTRA lines past slot 650.
  const int last = in.Below(8) == 0 ? static_cast<int>(in.Below(700)) : 650;
  for (int k = 1; k <= last; ++k)
    text += (k <= 650 ? slots[k] : "EXTRA") + "\r\n";
  return text;
}

std::string LogText(FuzzInput& in, unsigned year) {
  static constexpr std::array<const char*, 6> kCommands = {
      "WP REPORT.DOC",   "copy a,b",        "GAME",
      "\"QUOTED, CMD\"", "edit file.txt  ", "9"};
  static constexpr std::array<const char*, 6> kEnds = {"\r\n", "\r\n", "\r\n",
                                                       "\n",   "\r",   ","};
  unsigned month = 1 + in.Below(12);
  unsigned day = 1 + in.Below(28);
  std::string text;
  const unsigned records = in.Below(64);
  for (unsigned r = 0; r < records && !in.Empty(); ++r) {
    // Every month ends on day 28, so each stamp is a real date: after 28 December 1990 comes 1
    // January 1991. With at most 63 records, each at most a day later, the year changes once at
    // most. Times are drawn afresh, so they can run backwards within a day.
    if (in.Below(4) == 0 && ++day > 28) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    const std::string stamp = Two(year) + Two(month) + Two(day) +
                              Two(in.Below(24)) + Two(in.Below(60));
    switch (in.Below(16)) {
      case 10:
      case 11: text += stamp; break;
      case 12: text += in.Bytes(9); break;
      case 13: text += in.Bytes(40); break;
      case 14:
        text += "  " + stamp + "0001";
        break;  // leading blanks, a 14-character record
      case 15: break;
      default:
        text += stamp + Two(in.Below(3)) + Two(in.Below(60)) +
                Two(in.Below(60)) + "  " +
                (in.Below(8) ? Pick(in, kCommands) : in.Bytes(30));
    }
    text += Pick(in, kEnds);
  }
  if (in.Below(16) == 0) text += "\x1A" + in.Bytes(20);
  return text;
}

// A whole name or date typed on a field, key by key.
void Queue(std::vector<int>& queued, std::string_view text) {
  // Pushed last character first, because SessionKey takes keys from the back: LPT1 goes in as 1,
  // T, P, L. The queue must be empty here, or the new text would be typed before the rest of the
  // old.
  for (auto it = text.rbegin(); it != text.rend(); ++it) queued.push_back(*it);
}

}  // namespace

World MakeWorld(FuzzInput& in) {
  World w;
  const unsigned year = in.Below(4) == 0 ? 25 : 90;
  switch (in.Below(8)) {
    case 0: break;  // no configuration file
    case 1:
      w.configFile = true;
      // SlotBytes leaves no line end, so this is at most one unfinished line. The log name stays
      // empty, and the session starts without a log file.
      w.configText = SlotBytes(in, 200);
      break;
    default:
      w.configFile = true;
      w.configText = ConfigText(in, year, w.logName);
  }
  w.logText = LogText(in, year);
  return w;
}

int SessionKey(FuzzInput& in, const std::string& title,
               std::vector<int>& queued) {
  if (!queued.empty()) {
    int k = queued.back();
    queued.pop_back();
    return k;
  }
  const int kEnter = KeyEnter, kEsc = KeyEsc, kBs = KeyBackspace;
  const int up = -ScanUp, down = -ScanDown, left = -ScanLeft,
            right = -ScanRight;
  const int home = -ScanHome, pgdn = -ScanPgDn, del = -ScanDel;
  // In the lists below 0 and 1 are not keys but marks for a whole name and a whole date. A key
  // listed twice comes up about twice as often.
  std::vector<int> keys;
  if (title == "  MAIN  ") {
    keys = {'S', 'R',    'D',  'C',   'P',  'r', 'd',
            'p', kEnter, left, right, kEsc, 'Q'};
  } else if (title == " REPORT ") {
    keys = {'S', '1', '2', 'Q', kEnter, left, right, kEsc};
  } else if (title == "  QUIT  ") {
    keys = {'N', kEsc, left, right, pgdn, 'Y'};
  } else if (title == "SETTINGS" || title == "CATEGORY" ||
             title == " DETAIL ") {
    keys = {kEnter, kEnter, down, up,   left, right, kBs, ' ', 'C', 'T', 'D',
            'M',    'H',    'W',  'Q',  'Y',  'N',   '0', '1', '2', '3', '9',
            'A',    'G',    kEsc, kEsc, home, pgdn,  del, 0,   1};
  } else if (title.rfind(" PURGE ", 0) == 0) {
    keys = {kEnter, kEnter, kEsc, kBs, '0', '1', '2',
            '9',    ' ',    'A',  0,   1,   home};
  } else {
    keys = {kEnter, ' ', kEsc, 'X'};  // prompts and pages that wait for any key
  }
  const std::uint8_t b = in.Byte();
  int key = keys[b % keys.size()];
  // One byte value in eight overrides the list, so a screen also gets keys it has no use for: an
  // odd one gives a special key from -1 to -134, an even one any byte, where 0 and 1 are still the
  // marks.
  if (b >= 224)
    key = b % 2 ? -static_cast<int>(in.Byte() % 134 + 1) : in.Byte();
  if (key == 0) {  // a whole file name
    const std::string& name =
        kFileNames[in.Below(static_cast<unsigned>(kFileNames.size()))];
    // With FUZZ.CFG in place of the empty name the queue always holds something, so the call below
    // returns the first character without drawing again.
    Queue(queued, name.empty() ? kSessionConfigFile : name);
    return SessionKey(in, title, queued);
  }
  if (key == 1) {  // a whole date, as six digits
    Queue(queued, Two(1 + in.Below(12)) + Two(1 + in.Below(28)) +
                      Two(in.Below(4) ? 90 : 91));
    return SessionKey(in, title, queued);
  }
  return key == '/' ? '.' : key;
}

}  // namespace tmx::fuzz
