#include "logger/redact_text.h"

#include <algorithm>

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

void ReadQuotes(RedactText& t) {
  const std::string_view s = t.text;
  t.quote.assign(s.size(), 0);
  char open = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (open == 0) {
      if (c == '\\' && i + 1 < s.size()) {
        t.quote[++i] = '\\';
      } else if (IsQuoteChar(c)) {
        open = c;
      }
    } else if (c == open) {
      open = 0;
    } else if (open == '"' && c == '\\' && i + 1 < s.size()) {
      t.quote[i] = open;
      t.quote[++i] = open;
    } else {
      t.quote[i] = open;
    }
  }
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

// Where a value begun at p inside the quote q ends: at a blank, the
// closing quote, or a character that separates values in quoted text.
std::size_t TokenEnd(const RedactText& t, std::size_t p, bool stopAtComma) {
  const std::size_t n = t.text.size();
  const char q = t.quote[p];
  std::size_t e = p;
  for (; e < n; ++e) {
    const char c = t.text[e];
    if (t.quote[e] != q || IsBlankChar(c)) break;
    if (c == '&' || c == ';' || c == '}' || c == ']') break;
    if (stopAtComma && c == ',') break;
    // A quote opening, or one of the other kind as text inside quotes.
    if (IsQuoteChar(c)) break;
  }
  return e;
}

}  // namespace

void AnalyseText(RedactText& t, std::string_view text) {
  t.text = text;
  t.spans.clear();
  ReadQuotes(t);
  ReadWords(t);
  ReadTokenStarts(t);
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

std::string MaskedText(const RedactText& t, std::vector<std::uint16_t>* used) {
  // The parts kept, in text order; a later part that overlaps an earlier
  // chosen one is dropped.
  std::vector<MaskSpan> kept;
  for (const MaskSpan& s : t.spans) {
    const bool overlaps =
        std::any_of(kept.begin(), kept.end(), [&](const MaskSpan& k) {
          return s.begin < k.end && k.begin < s.end;
        });
    if (!overlaps) kept.push_back(s);
  }
  std::sort(kept.begin(), kept.end(),
            [](const MaskSpan& a, const MaskSpan& b) {
              return a.begin < b.begin;
            });
  std::string out;
  out.reserve(t.text.size());
  std::size_t at = 0;
  for (const MaskSpan& s : kept) {
    out.append(t.text.substr(at, s.begin - at));
    out.append(kMask);
    at = s.end;
    if (used != nullptr &&
        std::find(used->begin(), used->end(), s.rule) == used->end())
      used->push_back(s.rule);
  }
  out.append(t.text.substr(at));
  if (used != nullptr) std::sort(used->begin(), used->end());
  return out;
}

}  // namespace tmx::logger
