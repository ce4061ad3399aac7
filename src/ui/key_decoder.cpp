#include "ui/key_decoder.h"

#include "logdata/cp437.h"
#include "ui/screen.h"

namespace tmx {

namespace {

constexpr char kEsc = '\x1b';

// One decoding step: how many bytes it took (0: needs more bytes) and the
// key they make (0: none, the bytes are swallowed).
struct Step {
  std::size_t used = 0;
  int key = 0;
};

bool IsParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Cursor keys by the final letter; upper case is the plain form, lower case
// the rxvt shift (CSI) and control (SS3) forms.
int CursorKey(char final) {
  switch (final) {
    case 'A':
    case 'a': return -ScanUp;
    case 'B':
    case 'b': return -ScanDown;
    case 'C':
    case 'c': return -ScanRight;
    case 'D':
    case 'd': return -ScanLeft;
    case 'H': return -ScanHome;
    case 'F': return -ScanEnd;
    case 'P': return -ScanF1;
    default: return 0;
  }
}

// CSI n ~ editing keys: 1/7 Home and 4/8 End cover VT220, the Linux console
// and rxvt alike.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return -ScanHome;
    case 2: return -ScanIns;
    case 3: return -ScanDel;
    case 4:
    case 8: return -ScanEnd;
    case 5: return -ScanPgUp;
    case 6: return -ScanPgDn;
    case 11: return -ScanF1;  // VT220 and rxvt
    default: return 0;
  }
}

// The key of a complete CSI sequence; modifiers (";5", rxvt's ^ @ $ finals)
// do not change which key it is.
int CsiKey(std::string_view params, char final) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return 0;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    int n = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      if (n < 1000) n = n * 10 + (c - '0');
    }
    return TildeKey(n);
  }
  return CursorKey(final);
}

// ESC [ ... : s starts with ESC [.
Step ParseCsi(std::string_view s) {
  if (s.size() < 3) return {};
  // Linux console F1-F5 are ESC [ [ A..E; X10 mouse reports carry 3 raw bytes.
  if (s[2] == '[')
    return s.size() < 4 ? Step{} : Step{4, s[3] == 'A' ? -ScanF1 : 0};
  if (s[2] == 'M') return s.size() < 6 ? Step{} : Step{6, 0};
  std::size_t i = 2;
  while (i < s.size() && IsParam(s[i])) ++i;
  std::string_view params = s.substr(2, i - 2);
  // rxvt ends shifted editing keys with '$', which is otherwise an
  // intermediate byte; after plain digits it can only be that.
  bool digits = !params.empty() && params[0] >= '0' && params[0] <= '9';
  if (i < s.size() && s[i] == '$' && digits)
    return {i + 1, CsiKey(params, '$')};
  while (i < s.size() && IsIntermediate(s[i])) ++i;
  if (i == s.size()) return {};
  unsigned char c = s[i];
  // A control byte inside breaks the sequence off; it is decoded afresh.
  if (!IsFinal(c)) return {i, 0};
  return {i + 1, CsiKey(params, static_cast<char>(c))};
}

// ESC O ... : application cursor and keypad keys.
Step ParseSs3(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && IsParam(s[i])) ++i;  // old xterm modifiers: ESC O 5 A
  if (i == s.size()) return {};
  char c = s[i];
  if (!IsFinal(static_cast<unsigned char>(c))) return {i, 0};
  if (c == 'M') return {i + 1, KeyEnter};
  // Keypad j..y in application mode: * + , - . / 0-9.
  if (c >= 'j' && c <= 'y') return {i + 1, "*+,-./0123456789"[c - 'j']};
  return {i + 1, CursorKey(c)};
}

// A UTF-8 character, as its code page 437 byte when there is one.
Step ParseUtf8(std::string_view s) {
  unsigned char lead = s[0];
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return {1, 0};  // stray or invalid byte
  char32_t cp = lead & (0x3F >> (len - 1));
  for (std::size_t i = 1; i < len; ++i) {
    if (i == s.size()) return {};
    unsigned char c = s[i];
    if ((c & 0xC0) != 0x80) return {i, 0};  // cut short; decode c afresh
    cp = (cp << 6) | (c & 0x3F);
  }
  int ch = UnicodeToCp437(cp);
  return {len, ch > 0 ? ch : 0};
}

Step Parse(std::string_view s) {
  unsigned char c = s[0];
  if (c == kEsc) {
    if (s.size() == 1) return {};
    if (s[1] == '[') return ParseCsi(s);
    if (s[1] == 'O') return ParseSs3(s);
    // Alt+x and a doubled Esc: the Esc now, the rest decoded on its own.
    return {1, KeyEsc};
  }
  if (c >= 0x80) return ParseUtf8(s);
  if (c == 127 || c == 8) return {1, KeyBackspace};
  if (c == '\n') return {1, KeyEnter};
  return {1, c};  // NUL makes key 0, which is no key
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffered.append(bytes);
  std::size_t pos = 0;
  while (pos < buffered.size()) {
    std::string_view rest(buffered);
    rest.remove_prefix(pos);
    unsigned char first = rest[0];
    Step step = Parse(rest);
    if (step.used == 0) break;
    pos += step.used;
    bool lfAfterCr = afterCr && first == '\n';
    afterCr = first == '\r';
    if (step.key != 0 && !lfAfterCr) keys.push_back(step.key);
  }
  buffered.erase(0, pos);
}

void KeyDecoder::Timeout() {
  if (buffered == "\x1b") keys.push_back(KeyEsc);
  if (!buffered.empty()) afterCr = false;
  buffered.clear();
}

void KeyDecoder::Clear() {
  buffered.clear();
  keys.clear();
  head = 0;
  afterCr = false;
}

}  // namespace tmx
