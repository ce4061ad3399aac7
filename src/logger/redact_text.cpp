#include "logger/redact_text.h"

#include <algorithm>
#include <string>

namespace tmx::logger {

namespace {

bool IsQuoteChar(char c) { return c == '\'' || c == '"'; }

bool SeparatesCommands(char c) {
  return c == ';' || c == '|' || c == '&' || c == '(' || c == ')';
}

// An opening or closing quote character (one that is structure, not text).
bool IsStructuralQuote(const RedactText& t, std::size_t i) {
  return t.quote[i] == 0 && IsQuoteChar(t.text[i]);
}

// The quoting before a character: the quote open (0, 1 single, 2 double),
// plus 4 when a backslash before it makes it plain.
constexpr std::uint8_t kEscaped = 4;
std::uint8_t State(char open, bool escaped) {
  return static_cast<std::uint8_t>((open == '\'' ? 1 : open == '"' ? 2 : 0) |
                                   (escaped ? kEscaped : 0));
}

void ReadQuotes(RedactText& t) {
  const std::string_view s = t.text;
  t.quote.assign(s.size(), 0);
  t.before.assign(s.size() + 1, 0);
  char open = 0;
  bool escaped = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    t.before[i] = State(open, escaped);
    const char c = s[i];
    if (escaped) {
      t.quote[i] = open != 0 ? open : '\\';
      escaped = false;
    } else if (open == 0) {
      escaped = c == '\\';
      if (IsQuoteChar(c)) open = c;
    } else if (c == open) {
      open = 0;
    } else {
      t.quote[i] = open;
      escaped = open == '"' && c == '\\';
    }
  }
  t.before[s.size()] = State(open, escaped);
}

void ReadWords(RedactText& t) {
  t.words.clear();
  int command = 0;
  std::size_t i = 0;
  const std::size_t n = t.text.size();
  while (i < n) {
    if (EndsWord(t, i)) {
      if (SeparatesCommands(t.text[i])) ++command;
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < n && !EndsWord(t, i)) ++i;
    const std::string_view word = t.text.substr(begin, i - begin);
    t.words.push_back({begin, i, command, ProgramName(word)});
  }
}

void ReadTokenStarts(RedactText& t) {
  t.tokenStarts.clear();
  bool joined = false;  // the character before is part of a token
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    const char c = t.text[i];
    const bool alnum = IsAlnum(c);
    if (alnum && !joined) t.tokenStarts.push_back(i);
    joined = alnum || c == '_' || c == '-';
  }
}

bool AllStars(std::string_view s) {
  return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

// A backslash at i making a quote plain that a blank follows: the quote
// closes one of a command line quoted in this one.
bool EscapedQuoteEnds(const RedactText& t, std::size_t i) {
  const std::size_t n = t.text.size();
  return t.text[i] == '\\' && t.quote[i] != '\'' &&
         (t.before[i] & kEscaped) == 0 && i + 2 < n &&
         IsQuoteChar(t.text[i + 1]) && t.text[i + 2] == ' ';
}

// Where a value begun at p inside the quote q ends: at a blank, the
// closing quote, or a character that separates values in quoted text.
std::size_t TokenEnd(const RedactText& t, std::size_t p, bool stopAtComma) {
  const std::size_t n = t.text.size();
  // A character a backslash makes plain belongs to the value, quoted or not.
  const auto quoting = [&](std::size_t i) {
    return t.quote[i] == '\\' ? 0 : t.quote[i];
  };
  const char q = quoting(p);
  std::size_t e = p;
  for (; e < n; ++e) {
    const char c = t.text[e];
    // \" closing a quote of a command line quoted in this one ("curl -H
    // \"Authorization: Bearer x\" y"): the value ends before it.
    if (EscapedQuoteEnds(t, e)) break;
    if ((t.before[e] & kEscaped) != 0) continue;
    if (quoting(e) != q || IsBlankChar(c)) break;
    if (q == 0 && EndsWord(t, e)) break;  // ; | & ( ) < > in unquoted text
    if (c == '&' || c == ';' || c == '}' || c == ']') break;
    if (stopAtComma && c == ',') break;
    // A quote opening, or one of the other kind as text inside quotes.
    if (IsQuoteChar(c)) break;
  }
  return e;
}

// Programs that run a quoted word after -c as a command line, and ones
// that run any quoted word they are given as one.
constexpr std::string_view kShells = "sh bash zsh dash ksh mksh ash fish su runuser";
constexpr std::string_view kCommandRunners = "ssh watch eval";
// Quoted command lines inside quoted command lines are read this deep.
constexpr int kMaxInnerDepth = 3;

// -c, or short options ending in it (-lc, -ec).
bool IsCommandOption(std::string_view w) {
  if (w.size() < 2 || w[0] != '-' || w.back() != 'c') return false;
  for (const char c : w.substr(1))
    if (c < 'a' || c > 'z') return false;
  return true;
}

// The word is one quoted string: the quote its first character opens
// closes at its last.
bool WhollyQuoted(const RedactText& t, const TextWord& w) {
  if (w.end - w.begin < 2 || !IsStructuralQuote(t, w.begin)) return false;
  const char q = t.text[w.begin];
  for (std::size_t i = w.begin + 1; i + 1 < w.end; ++i)
    if (t.quote[i] != q) return false;
  return IsStructuralQuote(t, w.end - 1) && t.text[w.end - 1] == q;
}

// Each wholly quoted word that the command it stands in runs as a command
// line: any after ssh, watch or eval, one after -c after a shell. One pass;
// the program names of a command are looked at only once a quoted word
// stands in it, since most lines have none.
void ReadInnerCommands(RedactText& t) {
  t.inner.clear();
  int command = -1;
  bool runner = false, shell = false;
  std::size_t seen = 0;  // the words before it already looked at
  for (std::size_t i = 0; i < t.words.size(); ++i) {
    const TextWord& w = t.words[i];
    if (w.command != command) {
      runner = shell = false;
      command = w.command;
      seen = i;
    }
    if (!IsQuoteChar(t.text[w.begin])) continue;
    for (; seen < i; ++seen) {
      runner = runner || InList(kCommandRunners, t.words[seen].program);
      shell = shell || InList(kShells, t.words[seen].program);
    }
    if (!(runner || shell) || !WhollyQuoted(t, w)) continue;
    const TextWord& before = t.words[i - 1];
    const bool afterC =
        IsCommandOption(t.text.substr(before.begin, before.end - before.begin));
    if (runner || afterC)
      t.inner.push_back({w.begin + 1, w.end - 1, t.text[w.begin]});
  }
}

// The command line c as its shell reads it; at[k] is where character k of
// it begins in t (at its backslash when one was taken away).
void Unquote(const RedactText& t, const InnerCommand& c, std::string& text,
             std::vector<std::size_t>& at) {
  for (std::size_t i = c.begin; i < c.end; ++i) {
    at.push_back(i);
    if (c.quote == '"' && t.text[i] == '\\' && i + 1 < c.end &&
        std::string_view("\"\\$`").find(t.text[i + 1]) != std::string_view::npos)
      ++i;
    text.push_back(t.text[i]);
  }
}

}  // namespace

void AnalyseText(RedactText& t, std::string_view text) {
  t.text = text;
  t.spans.clear();
  ReadQuotes(t);
  ReadWords(t);
  ReadTokenStarts(t);
  ReadInnerCommands(t);
}

bool InList(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (list.substr(0, blank) == name) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

bool IsInnerCommand(const RedactText& t, std::size_t begin) {
  for (const InnerCommand& c : t.inner)
    if (c.begin == begin) return true;
  return false;
}

void FindInInnerCommands(RedactText& t, void (*find)(RedactText&, int),
                         int arg) {
  if (t.depth >= kMaxInnerDepth) return;
  for (const InnerCommand& c : t.inner) {
    std::string text;
    std::vector<std::size_t> at;
    Unquote(t, c, text, at);
    RedactText in;
    in.depth = t.depth + 1;
    in.rule = t.rule;
    AnalyseText(in, text);
    find(in, arg);
    FindInInnerCommands(in, find, arg);
    for (const MaskSpan& s : in.spans)
      Mask(t, at[s.begin], s.end < at.size() ? at[s.end] : c.end);
  }
}

bool EndsWord(const RedactText& t, std::size_t i) {
  if (t.quote[i] != 0) return false;
  const char c = t.text[i];
  return IsBlankChar(c) || SeparatesCommands(c) || c == '<' || c == '>';
}

std::string_view WordText(const RedactText& t, const TextWord& w) {
  return t.text.substr(w.begin, w.end - w.begin);
}

std::string_view ProgramName(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

ValueSpan ValueAt(const RedactText& t, std::size_t p, ValueRun run,
                  bool stopAtComma) {
  const std::size_t n = t.text.size();
  if (p >= n) return {p, p};
  const char inside = t.quote[p] == '\\' ? 0 : t.quote[p];
  // A value that opens a quote of its own inside quoted text ("k":"v"
  // inside '...'): what that quote holds.
  if (inside != 0 && IsQuoteChar(t.text[p]) && t.text[p] != inside) {
    std::size_t e = p + 1;
    while (e < n && t.quote[e] == inside && t.text[e] != t.text[p]) ++e;
    return {p + 1, e};
  }
  if (run == ValueRun::Token) {
    if (inside == 0 && IsStructuralQuote(t, p)) {
      // A quoted value in unquoted text: what the quotes hold.
      std::size_t e = p + 1;
      while (e < n && t.quote[e] == t.text[p]) ++e;
      return {p + 1, e};
    }
    return {p, TokenEnd(t, p, stopAtComma)};
  }
  std::size_t e = p;
  while (e < n && !EndsWord(t, e) &&
         !(stopAtComma && t.quote[e] == 0 && t.text[e] == ',')) {
    ++e;
  }
  if (inside != 0) {
    // Begun inside quotes: the quote closing them at the end stays.
    if (e > p + 1 && IsStructuralQuote(t, e - 1) && t.text[e - 1] == inside)
      --e;
    return {p, e};
  }
  // 'secret' whole: the quotes stay, only what they hold is masked.
  if (e - p >= 2 && IsStructuralQuote(t, p) && t.text[e - 1] == t.text[p] &&
      IsStructuralQuote(t, e - 1)) {
    bool one = true;
    for (std::size_t i = p + 1; i + 1 < e; ++i)
      if (t.quote[i] != t.text[p]) one = false;
    if (one) return {p + 1, e - 1};
  }
  return {p, e};
}

void Mask(RedactText& t, std::size_t begin, std::size_t end) {
  if (end > t.text.size()) end = t.text.size();
  if (begin >= end) return;
  if (AllStars(t.text.substr(begin, end - begin))) return;
  t.spans.push_back({begin, end, t.rule});
}

void Mask(RedactText& t, ValueSpan v) { Mask(t, v.begin, v.end); }

namespace {

// Adds s to the parts kept (text order, none overlapping): a part wholly
// inside one kept already adds nothing; one that overlaps others joins
// them into one. False when it added nothing.
bool Keep(std::vector<MaskSpan>& kept, MaskSpan s) {
  auto first = std::find_if(kept.begin(), kept.end(),
                            [&](const MaskSpan& k) { return k.end > s.begin; });
  if (first != kept.end() && first->begin <= s.begin && s.end <= first->end)
    return false;
  auto last = first;
  while (last != kept.end() && last->begin < s.end) {
    s.begin = std::min(s.begin, last->begin);
    s.end = std::max(s.end, last->end);
    ++last;
  }
  kept.insert(kept.erase(first, last), s);
  return true;
}

// Each part grown until the quoting after it is what it was before it, so
// "****" in its place leaves the rest of the line quoted as it was (a part
// must not take away the opening quote of what follows, nor the backslash
// before a character), and masking the masked line finds the same parts.
void KeepQuoting(const RedactText& t, std::vector<MaskSpan>& kept) {
  for (std::size_t i = 0; i < kept.size(); ++i) {
    MaskSpan& s = kept[i];
    while (s.end < t.text.size() && t.before[s.end] != t.before[s.begin])
      ++s.end;
    while (i + 1 < kept.size() && kept[i + 1].begin < s.end) {
      s.end = std::max(s.end, kept[i + 1].end);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
}

}  // namespace

std::string MaskedText(const RedactText& t, std::vector<std::uint16_t>* used) {
  std::vector<MaskSpan> kept;
  std::vector<std::uint16_t> rules;
  for (const MaskSpan& s : t.spans)
    if (Keep(kept, s) &&
        std::find(rules.begin(), rules.end(), s.rule) == rules.end())
      rules.push_back(s.rule);
  KeepQuoting(t, kept);
  std::string out;
  out.reserve(t.text.size());
  std::size_t at = 0;
  for (const MaskSpan& s : kept) {
    out.append(t.text.substr(at, s.begin - at));
    out.append(kMask);
    at = s.end;
  }
  out.append(t.text.substr(at));
  std::sort(rules.begin(), rules.end());
  if (used != nullptr) *used = std::move(rules);
  return out;
}

}  // namespace tmx::logger
