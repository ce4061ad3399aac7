// A command line as the masking rules look at it: which characters stand
// inside quotes, where its shell words are, and the parts the rules have
// chosen to mask. The rules only choose parts; MaskedText then puts "****"
// in place of each, so a rule can never cut, join or move the rest of the
// line.
//
// The quoting is the shell's, read loosely: '...' and "..." quote, a
// backslash outside single quotes makes the next character plain. A line
// cut off inside a quote simply stays quoted to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmx::logger {

// What replaces every masked part.
inline constexpr std::string_view kMask = "****";

// One shell word: [begin, end) of the text, and the command it belongs to
// (the count of ; | & ( ) before it), so options are read against the
// program of their own command only.
struct TextWord {
  std::size_t begin = 0, end = 0;
  int command = 0;
  std::string_view program;  // its text after the last slash
};

// A quoted word that is a command line of its own: the argument of sh -c
// (bash, zsh, su ... -c), or what ssh, watch or eval run. [begin, end) is
// what its quotes hold.
struct InnerCommand {
  std::size_t begin = 0, end = 0;
  char quote = 0;
};

// A part to mask, and the rule that chose it.
struct MaskSpan {
  std::size_t begin = 0, end = 0;
  std::uint16_t rule = 0;
};

// How far a value runs from its first character.
enum class ValueRun {
  Word,   // to the end of its shell word (quotes inside it included)
  Token,  // to a blank, a closing quote or & ; } ] (inside quoted text)
};

struct RedactText {
  std::string_view text;
  // The quote each character stands inside: 0 (none), '\'' or '"'; '\\' for
  // a character a backslash makes plain. Quote characters themselves that
  // open or close are 0.
  std::vector<char> quote;
  // The quoting in effect before each character, and after the last
  // (before[text.size()]): which quote is open, and whether a backslash
  // has just made the next character plain.
  std::vector<std::uint8_t> before;
  std::vector<TextWord> words;
  // Where a token may begin: a letter or digit with none of A-Z a-z 0-9 _ -
  // before it.
  std::vector<std::size_t> tokenStarts;
  std::vector<InnerCommand> inner;  // in text order
  std::vector<MaskSpan> spans;  // in the order chosen; may overlap
  std::uint16_t rule = 0;       // the rule now looking, for Mask
  int depth = 0;                // how many quoted command lines hold it
};

// Reads the quotes and the words of text.
void AnalyseText(RedactText& t, std::string_view text);

// A blank to the rules: space, tab, every control character and DEL (a
// line end or a blank stand-in never belongs to a value).
inline bool IsBlankChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u == 0x7F;
}
inline bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

// True when position i ends a shell word: an unquoted blank or one of
// ; | & ( ) < >.
bool EndsWord(const RedactText& t, std::size_t i);
// The word's text.
std::string_view WordText(const RedactText& t, const TextWord& w);
// The program a word names: its text after the last slash.
std::string_view ProgramName(std::string_view word);

// The part of a value that starting at p is masked, [begin, end): for
// ValueRun::Word to the end of its shell word, a comma ending it too when
// stopAtComma. A value that is one quoted string keeps its quotes (only
// what is inside is masked); a closing quote at the end of a value begun
// inside quotes is kept. Empty (begin == end) when there is no value.
struct ValueSpan {
  std::size_t begin = 0, end = 0;
};
ValueSpan ValueAt(const RedactText& t, std::size_t p, ValueRun run,
                  bool stopAtComma);

// Marks [begin, end) for masking under t.rule. A part that is masked
// already (nothing but '*') or empty is left as it is.
void Mask(RedactText& t, std::size_t begin, std::size_t end);
void Mask(RedactText& t, ValueSpan v);

// True when list (names separated by one blank) holds name.
bool InList(std::string_view list, std::string_view name);

// True when the quoted text from begin is one of t.inner.
bool IsInnerCommand(const RedactText& t, std::size_t begin);

// Runs find(·, arg) over each command line quoted in t, and over those
// quoted in them in turn (a few levels deep), reading each as the shell
// that runs it would (a backslash inside double quotes taken away before
// " \ $ `), and marks in t under t.rule what it marks there. So a rule that
// knows a program by its place in a command finds it in `ssh host "..."`.
void FindInInnerCommands(RedactText& t, void (*find)(RedactText&, int),
                         int arg);

// The text with "****" in place of each chosen part. A part wholly inside
// one chosen before adds nothing; parts that overlap become one. A part
// grows until the quoting after it is the same as before it, so the rest of
// the line keeps its quotes. The rules whose parts were used are put in
// *used (each once, in rule order).
std::string MaskedText(const RedactText& t, std::vector<std::uint16_t>* used);

}  // namespace tmx::logger
