#include "logger/redact_rules.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tmx::logger {

namespace {

// ---- Small text helpers ---------------------------------------------------

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool InListNoCase(std::string_view list, std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = Upper(c);
  return InList(list, upper);
}
bool IsNameChar(char c) {
  return IsAlnum(c) || c == '_' || c == '.' || c == '-';
}
// No letter or digit (or _ -) right before i: where a token may begin.
bool TokenBoundary(std::string_view s, std::size_t i) {
  return i == 0 || !(IsAlnum(s[i - 1]) || s[i - 1] == '_' || s[i - 1] == '-');
}
std::string_view Part(const RedactText& t, ValueSpan v) {
  return t.text.substr(v.begin, v.end - v.begin);
}
// A value that names the secret's place rather than holding it.
bool IsReference(std::string_view v) {
  return !v.empty() && (v[0] == '$' || v[0] == '`');
}
bool IsPathLike(std::string_view v) {
  return StartsWith(v, "/") || StartsWith(v, "~/") || StartsWith(v, "./") ||
         StartsWith(v, "../");
}
// Case-insensitive search for word in s from `from`.
std::size_t FindNoCase(std::string_view s, std::string_view word,
                       std::size_t from) {
  const char first = Upper(word[0]);
  for (std::size_t i = from; i + word.size() <= s.size(); ++i)
    if (Upper(s[i]) == first && EqualsNoCase(s.substr(i, word.size()), word))
      return i;
  return std::string_view::npos;
}
std::size_t SkipSpaces(const RedactText& t, std::size_t i) {
  while (i < t.text.size() && (t.text[i] == ' ' || t.text[i] == '\t')) ++i;
  return i;
}

// ---- Key names ------------------------------------------------------------

// The words of a name: split at _ - . / : and where a lower case letter
// meets an upper case one (apiKey). At most kMaxNameWords, the last ones
// kept, since only the end of a name is looked at.
constexpr std::size_t kMaxNameWords = 8;
struct NameWordList {
  std::array<std::string_view, kMaxNameWords> words;
  std::size_t count = 0;  // of all the words, kept or not
  std::string_view Back(std::size_t i) const {  // 0: the last
    return words[(count - 1 - i) % kMaxNameWords];
  }
  std::string_view Front() const { return first; }
  std::string_view first;
};

NameWordList NameWords(std::string_view name) {
  NameWordList list;
  std::size_t begin = 0;
  const auto add = [&](std::size_t end) {
    if (end <= begin) return;
    const std::string_view w = name.substr(begin, end - begin);
    if (list.count == 0) list.first = w;
    list.words[list.count++ % kMaxNameWords] = w;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsAlnum(name[i])) {
      add(i);
      begin = i + 1;
    } else if (IsUpper(name[i]) && i > begin && IsLower(name[i - 1])) {
      add(i);
      begin = i;
    }
  }
  add(name.size());
  return list;
}

bool EndsWithNoCase(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && EqualsNoCase(s.substr(s.size() - p.size()), p);
}
// InList for a word of any case.
bool InWordList(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (EqualsNoCase(list.substr(0, blank), word)) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

constexpr std::string_view kStrongEndings[] = {
    "TOKEN",     "SECRET",    "PASSWORD",   "PASSWD",  "PASSPHRASE",
    "APIKEY",    "ACCESSKEY", "SECRETKEY",  "PRIVATEKEY", "AUTHKEY",
    "SSHPASS",   "PASSCODE"};
// The word before KEY that makes a key name a secret's.
constexpr std::string_view kKeyKinds =
    "API ACCESS SECRET PRIVATE AUTH ACCOUNT MASTER SESSION ENCRYPTION SIGNING "
    "CLIENT";
// A first word that makes the name a switch, not a value (--no-password,
// --ask-password).
constexpr std::string_view kFlagWords =
    "NO ASK PROMPT SHOW PRINT RESET GENERATE USE READ WITH WITHOUT ALLOW "
    "REQUIRE SKIP SAVE FORGET REMEMBER DISABLE ENABLE KEEP HIDE CHECK ROTATE "
    "REVOKE";
// Words that make the value a count or a time (MAX_TOKENS, TOKEN_TTL).
constexpr std::string_view kMeasureWords =
    "MAX MIN NUM COUNT LEN LENGTH SIZE LIMIT TTL TIMEOUT EXPIRY EXPIRES "
    "LIFETIME";
constexpr std::string_view kWeakWords =
    "KEY AUTH CREDENTIAL CREDENTIALS CREDS SIG SIGNATURE SALT HMAC";

}  // namespace

NameSays ClassifyName(std::string_view name) {
  const NameWordList words = NameWords(name);
  if (words.count == 0) return NameSays::Nothing;
  const std::size_t kept = std::min(words.count, kMaxNameWords);
  for (std::size_t i = 0; i < kept; ++i)
    if (InWordList(kMeasureWords, words.Back(i))) return NameSays::Nothing;
  if (words.count > 1 && InWordList(kFlagWords, words.Front()))
    return NameSays::Nothing;
  const std::string_view last = words.Back(0);
  for (std::string_view ending : kStrongEndings)
    if (EndsWithNoCase(last, ending)) return NameSays::Strong;
  if (EqualsNoCase(last, "PASS") ||
      (EqualsNoCase(last, "PWD") && words.count > 1))
    return NameSays::Strong;
  if (EqualsNoCase(last, "KEY") && words.count > 1 &&
      InWordList(kKeyKinds, words.Back(1)))
    return NameSays::Strong;
  if (InWordList(kWeakWords, last) || EndsWithNoCase(last, "KEY"))
    return NameSays::Weak;
  return NameSays::Nothing;
}

bool PlainSecretValue(std::string_view v) {
  if (v.size() < 3 || IsReference(v) || IsPathLike(v)) return false;
  constexpr std::string_view kWords =
      "TRUE FALSE YES NO ON OFF NONE NULL NIL EMPTY PROMPT STDIN ENV FILE "
      "AUTO DEFAULT REQUIRED OPTIONAL DISABLED ENABLED UNSET";
  return !InListNoCase(kWords, v);
}

bool RandomLookingValue(std::string_view v) {
  if (v.size() < 16 || IsPathLike(v)) return false;
  bool lower = false, upper = false, digit = false;
  for (char c : v) {
    lower |= IsLower(c);
    upper |= IsUpper(c);
    digit |= IsDigit(c);
    if (!IsAlnum(c) && c != '+' && c != '/' && c != '=' && c != '_' &&
        c != '-' && c != '.' && c != '~')
      return false;
  }
  return lower && upper && digit;
}

namespace {

// ---- Keyed values: NAME=VALUE and NAME: VALUE -----------------------------

enum class KeyForm { Equals, Colon };

struct Keyed {
  NameSays says;
  KeyForm form;
  bool sure;  // a colon form that cannot be prose: "name": or X-Name: or a:b
  ValueSpan value;
  // For NAME=VALUE that is one quoted word ("NAME=pass phrase"): the value
  // to the quote's end, when blanks cut `value` short of it. Empty else.
  ValueSpan quoted;
};

// The key name that ends just before `end`: letters, digits and _ . - back
// from there, without the leading dashes of an option.
std::string_view NameBefore(const RedactText& t, std::size_t end,
                            std::size_t* begin) {
  std::size_t b = end;
  while (b > 0 && IsNameChar(t.text[b - 1])) --b;
  std::string_view name = t.text.substr(b, end - b);
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  *begin = b;
  if (name.empty() || !(IsAlnum(name[0]) || name[0] == '_')) return {};
  return name;
}

// What a quoted word holding just NAME=VALUE gives its name: the value from
// `value` to the closing quote, when a blank ended `value` before it and no
// other assignment follows (a quoted command line, "PW=x psql", is not one).
ValueSpan QuotedWholeValue(const RedactText& t, std::size_t nameBegin,
                           ValueSpan value) {
  const std::string_view s = t.text;
  const char q = t.quote[value.begin];
  if (nameBegin == 0 || s[nameBegin - 1] != q || t.quote[nameBegin - 1] != 0 ||
      value.end >= s.size() || (s[value.end] != ' ' && s[value.end] != '\t') ||
      IsInnerCommand(t, nameBegin))
    return {};
  std::size_t e = value.end;
  while (e < s.size() && t.quote[e] == q) {
    // A line end (or its stand-in) never belongs to a value.
    if (s[e] == '=' || (IsBlankChar(s[e]) && s[e] != ' ' && s[e] != '\t'))
      return {};
    ++e;
  }
  if (e >= s.size() || s[e] != q || (e + 1 < s.size() && !EndsWord(t, e + 1)))
    return {};
  return {value.begin, e};
}

bool KeyedAtEquals(const RedactText& t, std::size_t i, Keyed& k) {
  const std::string_view s = t.text;
  if (i + 1 < s.size() && s[i + 1] == '=') return false;
  if (i > 0 && (s[i - 1] == '!' || s[i - 1] == '<' || s[i - 1] == '>'))
    return false;
  std::size_t b = 0;
  const std::string_view name = NameBefore(t, i, &b);
  if (name.empty()) return false;
  k.says = ClassifyName(name);
  k.form = KeyForm::Equals;
  k.sure = true;
  const ValueRun run = t.quote[i] == 0 ? ValueRun::Word : ValueRun::Token;
  k.value = ValueAt(t, i + 1, run, true);
  if (run == ValueRun::Token && k.value.begin == i + 1 &&
      k.value.end > k.value.begin && (t.quote[i] == '"' || t.quote[i] == '\''))
    k.quoted = QuotedWholeValue(t, b, k.value);
  return true;
}

bool KeyedAtColon(const RedactText& t, std::size_t i, Keyed& k) {
  const std::string_view s = t.text;
  if (i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '/')) return false;
  std::size_t end = i;
  const bool quotedName = i > 0 && (s[i - 1] == '"' || s[i - 1] == '\'');
  if (quotedName) --end;
  std::size_t b = 0;
  const std::string_view name = NameBefore(t, end, &b);
  if (name.empty() || (b > 0 && s[b - 1] == ':')) return false;
  if (quotedName && (b == 0 || s[b - 1] != s[end])) return false;
  const std::size_t v = SkipSpaces(t, i + 1);
  if (v >= s.size()) return false;
  k.says = ClassifyName(name);
  k.form = KeyForm::Colon;
  const bool header = name.find('-') != std::string_view::npos;
  k.sure = quotedName || header || v == i + 1;
  k.value = ValueAt(t, v, ValueRun::Token, true);
  return true;
}

template <typename Fn>
void ForEachKeyed(RedactText& t, Fn fn) {
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    const char c = t.text[i];
    if (c != '=' && c != ':') continue;
    Keyed k{};
    if (c == '=' ? KeyedAtEquals(t, i, k) : KeyedAtColon(t, i, k)) fn(k);
  }
}

void FindSecretAssignment(RedactText& t, int) {
  ForEachKeyed(t, [&](const Keyed& k) {
    if (k.form != KeyForm::Equals || k.says != NameSays::Strong) return;
    const ValueSpan v = k.quoted.end > k.quoted.begin ? k.quoted : k.value;
    if (PlainSecretValue(Part(t, v))) Mask(t, v);
  });
}

void FindSecretHeader(RedactText& t, int) {
  ForEachKeyed(t, [&](const Keyed& k) {
    if (k.form == KeyForm::Colon && k.says == NameSays::Strong && k.sure &&
        PlainSecretValue(Part(t, k.value)))
      Mask(t, k.value);
  });
}

// A weak name's value, or a strong one's in a colon form that could be
// prose ("token: expires"), only when it looks random.
void FindHighEntropyValue(RedactText& t, int) {
  ForEachKeyed(t, [&](const Keyed& k) {
    const bool weak = k.says == NameSays::Weak ||
                      (k.says == NameSays::Strong && !k.sure);
    if (weak && RandomLookingValue(Part(t, k.value))) Mask(t, k.value);
  });
}

// ---- Options and variables by word ----------------------------------------

// The word after words[i] when it is in the same command.
const TextWord* NextWord(const RedactText& t, std::size_t i) {
  if (i + 1 >= t.words.size()) return nullptr;
  const TextWord& next = t.words[i + 1];
  return next.command == t.words[i].command ? &next : nullptr;
}

// Single-dash options that take a password (keytool's, and the like).
constexpr std::string_view kDashPasswordOptions =
    "-password -passwd -pass -storepass -keypass -srcstorepass "
    "-deststorepass -srckeypass -destkeypass";

// --name VALUE, for a name that says a secret.
void FindSecretOptionIn(RedactText& t, int) {
  for (std::size_t i = 0; i < t.words.size(); ++i) {
    const std::string_view w = WordText(t, t.words[i]);
    if (w.size() < 3 || w[0] != '-') continue;
    const bool named = w[1] == '-' && w.find('=') == std::string_view::npos &&
                       ClassifyName(w.substr(2)) == NameSays::Strong;
    if (!named && !(w[1] != '-' && InList(kDashPasswordOptions, w))) continue;
    const TextWord* next = NextWord(t, i);
    if (next == nullptr || WordText(t, *next).front() == '-') continue;
    const ValueSpan v = ValueAt(t, next->begin, ValueRun::Word, false);
    if (PlainSecretValue(Part(t, v))) Mask(t, v);
  }
}

void FindSecretOption(RedactText& t, int) {
  FindSecretOptionIn(t, 0);
  FindInInnerCommands(t, FindSecretOptionIn, 0);
}

// set -x NAME VALUE (fish), setenv NAME VALUE (csh), aws configure set
// NAME VALUE, git config NAME VALUE.
void FindSecretVariableIn(RedactText& t, int) {
  for (std::size_t i = 0; i < t.words.size(); ++i) {
    const std::string_view program = t.words[i].program;
    if (program != "set" && program != "setenv" && program != "config")
      continue;
    std::size_t at = i;
    const TextWord* name = NextWord(t, at);
    while (name != nullptr && WordText(t, *name).front() == '-')
      name = NextWord(t, ++at);
    if (name == nullptr) continue;
    const TextWord* value = NextWord(t, at + 1);
    if (value == nullptr) continue;
    const NameSays says = ClassifyName(WordText(t, *name));
    const ValueSpan v = ValueAt(t, value->begin, ValueRun::Word, false);
    const std::string_view text = Part(t, v);
    if ((says == NameSays::Strong && PlainSecretValue(text)) ||
        (says == NameSays::Weak && RandomLookingValue(text)))
      Mask(t, v);
  }
}

void FindSecretVariable(RedactText& t, int) {
  FindSecretVariableIn(t, 0);
  FindInInnerCommands(t, FindSecretVariableIn, 0);
}

// ---- Programs' own password options ---------------------------------------

enum class OptionForm : std::uint8_t { Attached, Separate, Both };
enum class SecretPart : std::uint8_t { Whole, AfterColon, AfterPercent };

struct ProgramOption {
  int family;                 // 0: password-option, 1: user-password
  std::string_view programs;  // separated by one blank
  std::string_view option;
  OptionForm form;
  SecretPart part;
  std::string_view needsWord;  // between the program and the option
};

constexpr std::string_view kMysql =
    "mysql mariadb mysqldump mysqladmin mysqlimport mysqlcheck mysqlshow "
    "mysqlpump mysqlslap mariadb-dump mariadb-admin mariadb-import "
    "mariadb-check mariadb-show mariadb-slap";
constexpr std::string_view kRegistryClients =
    "docker podman nerdctl buildah skopeo oras crane helm";
constexpr std::string_view kMongo =
    "mongo mongosh mongodump mongorestore mongoexport mongoimport mongostat "
    "mongotop mongofiles";
constexpr std::string_view kLdap =
    "ldapsearch ldapadd ldapmodify ldapdelete ldapmodrdn ldapwhoami "
    "ldapcompare ldappasswd ldapexop";
constexpr std::string_view kFreerdp =
    "xfreerdp wlfreerdp sdl-freerdp xfreerdp3 sdl-freerdp3";
constexpr std::string_view kHttpie = "http https xh xhs httpie";
constexpr std::string_view kSamba = "smbclient rpcclient smbcacls smbget";

using OF = OptionForm;
using SP = SecretPart;
constexpr ProgramOption kProgramOptions[] = {
    // -p and a password glued to it; -p alone asks for one.
    {0, kMysql, "-p", OF::Attached, SP::Whole, ""},
    {0, "sshpass", "-p", OF::Both, SP::Whole, ""},
    {0, kRegistryClients, "-p", OF::Both, SP::Whole, "login"},
    {0, "az", "-p", OF::Both, SP::Whole, "login"},
    {0, "redis-cli valkey-cli", "-a", OF::Both, SP::Whole, ""},
    {0, kMongo, "-p", OF::Separate, SP::Whole, ""},
    {0, kLdap, "-w", OF::Separate, SP::Whole, ""},
    {0, "sqlcmd bcp", "-P", OF::Separate, SP::Whole, ""},
    {0, "zip zipcloak unzip", "-P", OF::Separate, SP::Whole, ""},
    {0, "7z 7za 7zr 7zz rar unrar", "-p", OF::Attached, SP::Whole, ""},
    {0, "ssh-keygen", "-N", OF::Separate, SP::Whole, ""},
    {0, "ssh-keygen", "-P", OF::Separate, SP::Whole, ""},
    {0, "openssl", "-k", OF::Separate, SP::Whole, ""},
    {0, "openssl", "-K", OF::Separate, SP::Whole, ""},
    {0, "rdesktop", "-p", OF::Separate, SP::Whole, ""},
    {0, kFreerdp, "/p:", OF::Attached, SP::Whole, ""},
    {0, "nmcli", "password", OF::Separate, SP::Whole, ""},
    {0, "nmcli", "wifi-sec.psk", OF::Separate, SP::Whole, ""},
    {0, "mosquitto_pub mosquitto_sub mosquitto_rr", "-P", OF::Separate,
     SP::Whole, ""},
    {0, "cqlsh", "-p", OF::Separate, SP::Whole, ""},
    // user:password, the user kept.
    {1, "curl", "-u", OF::Both, SP::AfterColon, ""},
    {1, "curl", "--user", OF::Both, SP::AfterColon, ""},
    {1, "curl", "-U", OF::Both, SP::AfterColon, ""},
    {1, "curl", "--proxy-user", OF::Both, SP::AfterColon, ""},
    {1, kHttpie, "-a", OF::Both, SP::AfterColon, ""},
    {1, kHttpie, "--auth", OF::Both, SP::AfterColon, ""},
    {1, kSamba, "-U", OF::Both, SP::AfterPercent, ""},
    {1, kSamba, "--user", OF::Both, SP::AfterPercent, ""},
};

using Rows = std::vector<const ProgramOption*>;

// The rows of each program of a family, looked up by name once per word
// rather than against every row.
struct ProgramIndex {
  std::vector<std::pair<std::string_view, Rows>> names;  // sorted
  explicit ProgramIndex(int family) {
    std::vector<std::pair<std::string_view, const ProgramOption*>> all;
    for (const ProgramOption& o : kProgramOptions) {
      if (o.family != family) continue;
      std::string_view list = o.programs;
      while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        all.emplace_back(list.substr(0, blank), &o);
        list.remove_prefix(blank == std::string_view::npos ? list.size()
                                                           : blank + 1);
      }
    }
    // Sorted by name, each name's rows in table order.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.first < b.first;
    });
    for (const auto& [name, row] : all) {
      if (names.empty() || names.back().first != name)
        names.push_back({name, {}});
      names.back().second.push_back(row);
    }
  }
};

// The family's rows for the program a word names, or nullptr.
const Rows* ProgramRows(int family, std::string_view name) {
  static const ProgramIndex index[] = {ProgramIndex(0), ProgramIndex(1)};
  // Most words are no program of the table: their first letter says so.
  static const auto firsts = [] {
    std::array<std::array<bool, 256>, 2> f{};
    for (int k = 0; k < 2; ++k)
      for (const auto& e : index[k].names)
        f[k][static_cast<unsigned char>(e.first[0])] = true;
    return f;
  }();
  if (name.empty() || !firsts[family][static_cast<unsigned char>(name[0])])
    return nullptr;
  const auto& names = index[family].names;
  const auto it = std::lower_bound(
      names.begin(), names.end(), name,
      [](const auto& e, std::string_view n) { return e.first < n; });
  return it != names.end() && it->first == name ? &it->second : nullptr;
}

// Where the option's value begins in words[i], or npos.
std::size_t OptionValueStart(const RedactText& t, std::size_t i,
                             const ProgramOption& o) {
  const std::string_view w = WordText(t, t.words[i]);
  if (o.form != OF::Separate && w.size() > o.option.size() &&
      StartsWith(w, o.option)) {
    std::size_t at = t.words[i].begin + o.option.size();
    if (StartsWith(o.option, "--")) {
      if (w[o.option.size()] != '=') return std::string_view::npos;
      ++at;
    }
    return at;
  }
  if (o.form != OF::Attached && w == o.option) {
    const TextWord* next = NextWord(t, i);
    if (next != nullptr && WordText(t, *next).front() != '-')
      return next->begin;
  }
  return std::string_view::npos;
}

void MaskOptionValue(RedactText& t, std::size_t start, SecretPart part) {
  ValueSpan v = ValueAt(t, start, ValueRun::Word, false);
  if (part != SP::Whole) {
    const char mark = part == SP::AfterColon ? ':' : '%';
    const std::size_t at = Part(t, v).find(mark);
    if (at == std::string_view::npos) return;  // no password given
    v = ValueAt(t, v.begin + at + 1, ValueRun::Word, false);
  }
  if (!IsReference(Part(t, v))) Mask(t, v);
}

bool WordBetween(const RedactText& t, std::size_t from, std::size_t to,
                 std::string_view word) {
  for (std::size_t j = from + 1; j < to; ++j)
    if (WordText(t, t.words[j]) == word) return true;
  return false;
}

// Programs whose first operand is the command they run: its options are
// not theirs (sshpass -p pw ssh -p 22 host).
constexpr std::string_view kWrappers = "sshpass";

// Masks the value of words[i] when it is one of the program's options;
// true when that value was the next word.
bool MaskProgramOption(RedactText& t, const Rows& rows, std::size_t programAt,
                       std::size_t i) {
  for (const ProgramOption* row : rows) {
    const ProgramOption& o = *row;
    if (!o.needsWord.empty() && !WordBetween(t, programAt, i, o.needsWord))
      continue;
    const std::size_t start = OptionValueStart(t, i, o);
    if (start == std::string_view::npos) continue;
    MaskOptionValue(t, start, o.part);
    return start >= t.words[i].end;
  }
  return false;
}

void FindProgramOptionsIn(RedactText& t, int family) {
  const Rows* program = nullptr;
  std::string_view programName;
  std::size_t programAt = 0;
  for (std::size_t i = 0; i < t.words.size(); ++i) {
    if (program != nullptr && t.words[i].command != t.words[programAt].command)
      program = nullptr;
    const std::string_view word = WordText(t, t.words[i]);
    const std::string_view name = t.words[i].program;
    if (const Rows* rows = ProgramRows(family, name)) {
      program = rows;
      programName = name;
      programAt = i;
    } else if (program != nullptr) {
      if (MaskProgramOption(t, *program, programAt, i)) {
        ++i;  // the value, not an operand
      } else if (word.front() != '-' && InList(kWrappers, programName)) {
        program = nullptr;
      }
    }
  }
}

// In the line and in the command lines quoted in it (ssh host "mysql -p...").
void FindProgramOptions(RedactText& t, int family) {
  FindProgramOptionsIn(t, family);
  FindInInnerCommands(t, FindProgramOptionsIn, family);
}

// -passin pass:SECRET and the like: the pass: form of any option about a
// password.
void FindOpensslPassIn(RedactText& t, int) {
  for (std::size_t i = 1; i < t.words.size(); ++i) {
    const TextWord& w = t.words[i];
    std::size_t at = w.begin;
    if (t.text[at] == '\'' || t.text[at] == '"') ++at;
    if (t.text.substr(at, 5) != "pass:") continue;
    const TextWord& before = t.words[i - 1];
    const std::string_view option = WordText(t, before);
    if (before.command != w.command || option.front() != '-' ||
        FindNoCase(option, "pass", 0) == std::string_view::npos)
      continue;
    MaskOptionValue(t, at + 5, SP::Whole);
  }
}

void FindOpensslPass(RedactText& t, int) {
  FindOpensslPassIn(t, 0);
  FindInInnerCommands(t, FindOpensslPassIn, 0);
}

// ---- Headers and URLs -----------------------------------------------------

constexpr std::string_view kAuthSchemes =
    "BASIC BEARER TOKEN DIGEST NEGOTIATE NTLM BOT OAUTH APIKEY API-KEY KEY JWT "
    "SSWS HAWK HOBA MUTUAL AWS4-HMAC-SHA256 GOOGLELOGIN SPLUNK SHAREDKEY "
    "SHAREDACCESSSIGNATURE SIGNATURE DPOP MAC PASETO GENIEKEY";
// Schemes whose credentials are several name=value parts: all is masked.
constexpr std::string_view kParamSchemes =
    "DIGEST AWS4-HMAC-SHA256 OAUTH SIGNATURE HAWK";

// Authorization: [scheme] credentials.
void FindAuthorization(RedactText& t, int) {
  const std::string_view s = t.text;
  for (std::size_t i = FindNoCase(s, "authorization", 0);
       i != std::string_view::npos; i = FindNoCase(s, "authorization", i + 1)) {
    if (!TokenBoundary(s, i) && s[i - 1] != '-') continue;
    const std::size_t colon = SkipSpaces(t, i + 13);
    if (colon >= s.size() || s[colon] != ':') continue;
    std::size_t first = SkipSpaces(t, colon + 1);
    // Authorization:"Bearer x": the scheme is inside the quotes.
    if (first < s.size() && t.quote[first] == 0 &&
        (s[first] == '"' || s[first] == '\'')) {
      ++first;
    }
    const ValueSpan w1 = ValueAt(t, first, ValueRun::Token, false);
    if (w1.begin == w1.end) continue;
    const std::size_t second = SkipSpaces(t, w1.end);
    const bool scheme = InListNoCase(kAuthSchemes, Part(t, w1)) &&
                        second > w1.end && second < s.size() &&
                        t.quote[second] == t.quote[first];
    if (!scheme) {
      Mask(t, w1);
    } else if (InListNoCase(kParamSchemes, Part(t, w1))) {
      std::size_t e = second;
      while (e < s.size() && t.quote[e] == t.quote[second] &&
             (t.quote[e] != 0 || !EndsWord(t, e)))
        ++e;
      Mask(t, second, e);
    } else {
      Mask(t, ValueAt(t, second, ValueRun::Token, false));
    }
  }
}

// name=value; name=value ... from p while the quoting stays as at p.
void MaskCookiePairs(RedactText& t, std::size_t p) {
  constexpr std::string_view kAttributes =
      "PATH DOMAIN EXPIRES MAX-AGE SAMESITE SECURE HTTPONLY PRIORITY";
  const std::string_view s = t.text;
  if (p >= s.size()) return;
  const char q = t.quote[p];
  while (p < s.size() && t.quote[p] == q) {
    while (p < s.size() && t.quote[p] == q && (s[p] == ' ' || s[p] == ';'))
      ++p;
    std::size_t eq = p;
    while (eq < s.size() && t.quote[eq] == q && IsNameChar(s[eq])) ++eq;
    if (eq >= s.size() || s[eq] != '=' || eq == p) return;
    const ValueSpan v = ValueAt(t, eq + 1, ValueRun::Token, false);
    if (!InListNoCase(kAttributes, s.substr(p, eq - p))) Mask(t, v);
    p = v.end > eq + 1 ? v.end : eq + 1;
  }
}

// curl -b NAME=VALUE and --cookie NAME=VALUE.
void FindCurlCookieIn(RedactText& t, int) {
  std::string_view program;
  for (std::size_t i = 0; i < t.words.size(); ++i) {
    const std::string_view w = WordText(t, t.words[i]);
    if (t.words[i].program == "curl") program = "curl";
    const bool option =
        w == "--cookie" || (w == "-b" && program == "curl");
    const TextWord* next = option ? NextWord(t, i) : nullptr;
    if (next == nullptr) continue;
    std::size_t at = next->begin;
    if (t.text[at] == '\'' || t.text[at] == '"') ++at;
    if (WordText(t, *next).find('=') != std::string_view::npos)
      MaskCookiePairs(t, at);
  }
}

// Cookie: and Set-Cookie: headers, curl -b NAME=VALUE and --cookie.
void FindCookie(RedactText& t, int) {
  const std::string_view s = t.text;
  for (std::size_t i = FindNoCase(s, "cookie", 0); i != std::string_view::npos;
       i = FindNoCase(s, "cookie", i + 1)) {
    if (!TokenBoundary(s, i) && s[i - 1] != '-') continue;
    const std::size_t colon = SkipSpaces(t, i + 6);
    if (colon < s.size() && s[colon] == ':')
      MaskCookiePairs(t, SkipSpaces(t, colon + 1));
  }
  FindCurlCookieIn(t, 0);
  FindInInnerCommands(t, FindCurlCookieIn, 0);
}

// scheme://user:password@host: the password; a user part alone that looks
// like a token (https://TOKEN@host) is masked whole.
void FindUrlCredentials(RedactText& t, int) {
  const std::string_view s = t.text;
  for (std::size_t i = s.find("://"); i != std::string_view::npos;
       i = s.find("://", i + 3)) {
    if (i == 0 || !IsAlnum(s[i - 1])) continue;
    const std::size_t a = i + 3;
    std::size_t e = a;
    while (e < s.size() && !IsBlankChar(s[e]) && t.quote[e] == t.quote[a] &&
           std::string_view("/?#\"'").find(s[e]) == std::string_view::npos)
      ++e;
    const std::size_t at = s.substr(a, e - a).rfind('@');
    if (at == std::string_view::npos) continue;
    const std::string_view user = s.substr(a, at);
    const std::size_t colon = user.find(':');
    if (colon != std::string_view::npos) {
      Mask(t, a + colon + 1, a + at);
    } else if (RandomLookingValue(user) ||
               (user.size() >= 20 &&
                user.find_first_of("0123456789") != std::string_view::npos)) {
      Mask(t, a, a + at);
    }
  }
}

// ---- Token formats --------------------------------------------------------

enum class Chars : std::uint8_t {
  Alnum,      // A-Z a-z 0-9
  AlnumUnder, // and _
  Dash,       // and _ -
  UpperDigit, // A-Z 0-9
  Hex,        // 0-9 a-f A-F
  Alpha,      // A-Z a-z
  Base64,     // A-Z a-z 0-9 _ - + / =
  Path,       // A-Z a-z 0-9 _ - /
  Dotted,     // A-Z a-z 0-9 _ - .
};

bool InChars(Chars k, char c) {
  switch (k) {
    case Chars::Alnum: return IsAlnum(c);
    case Chars::AlnumUnder: return IsAlnum(c) || c == '_';
    case Chars::Dash: return IsAlnum(c) || c == '_' || c == '-';
    case Chars::UpperDigit: return IsUpper(c) || IsDigit(c);
    case Chars::Hex:
      return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    case Chars::Alpha: return IsUpper(c) || IsLower(c);
    case Chars::Base64:
      return IsAlnum(c) || c == '_' || c == '-' || c == '+' || c == '/' ||
             c == '=';
    case Chars::Path: return IsAlnum(c) || c == '_' || c == '-' || c == '/';
    case Chars::Dotted: return IsAlnum(c) || c == '_' || c == '-' || c == '.';
  }
  return false;
}

struct TokenFormat {
  int family;  // the rule's arg
  std::string_view prefix;
  Chars chars;
  std::uint16_t least, most;  // length of what follows the prefix
  bool mixed;                 // it must hold a digit and a letter
};

enum Family { kAws, kGithub, kGitlab, kSlack, kWebhook, kApiKey };

constexpr TokenFormat kTokenFormats[] = {
    {kAws, "AKIA", Chars::UpperDigit, 16, 16, false},
    {kAws, "ASIA", Chars::UpperDigit, 16, 16, false},
    {kAws, "ABIA", Chars::UpperDigit, 16, 16, false},
    {kAws, "ACCA", Chars::UpperDigit, 16, 16, false},
    {kAws, "A3T", Chars::UpperDigit, 17, 17, false},
    {kGithub, "ghp_", Chars::Alnum, 30, 255, false},
    {kGithub, "gho_", Chars::Alnum, 30, 255, false},
    {kGithub, "ghu_", Chars::Alnum, 30, 255, false},
    {kGithub, "ghs_", Chars::Alnum, 30, 255, false},
    {kGithub, "ghr_", Chars::Alnum, 30, 255, false},
    {kGithub, "github_pat_", Chars::AlnumUnder, 22, 255, false},
    {kGitlab, "glpat-", Chars::Dash, 20, 255, false},
    {kGitlab, "glptt-", Chars::Dash, 20, 255, false},
    {kGitlab, "gldt-", Chars::Dash, 20, 255, false},
    {kGitlab, "glrt-", Chars::Dash, 20, 255, false},
    {kGitlab, "glcbt-", Chars::Dash, 20, 255, false},
    {kGitlab, "glimt-", Chars::Dash, 20, 255, false},
    {kGitlab, "glsoat-", Chars::Dash, 20, 255, false},
    {kGitlab, "glagent-", Chars::Dash, 20, 255, false},
    {kGitlab, "glffct-", Chars::Dash, 20, 255, false},
    {kGitlab, "GR1348941", Chars::Dash, 20, 255, false},
    {kSlack, "xoxb-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxp-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxa-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxr-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxs-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxe.xoxp-", Chars::Dash, 10, 255, false},
    {kSlack, "xoxe-", Chars::Dash, 10, 255, false},
    {kSlack, "xapp-", Chars::Dash, 10, 255, false},
    {kWebhook, "hooks.slack.com/services/", Chars::Path, 20, 255, false},
    {kWebhook, "discord.com/api/webhooks/", Chars::Path, 20, 255, false},
    {kWebhook, "discordapp.com/api/webhooks/", Chars::Path, 20, 255, false},
    {kApiKey, "sk-", Chars::Dash, 20, 255, true},
    {kApiKey, "sk_live_", Chars::Alnum, 16, 255, false},
    {kApiKey, "sk_test_", Chars::Alnum, 16, 255, false},
    {kApiKey, "rk_live_", Chars::Alnum, 16, 255, false},
    {kApiKey, "rk_test_", Chars::Alnum, 16, 255, false},
    {kApiKey, "whsec_", Chars::Alnum, 16, 255, false},
    {kApiKey, "AIza", Chars::Dash, 30, 40, false},
    {kApiKey, "ya29.", Chars::Dash, 20, 2048, false},
    {kApiKey, "GOCSPX-", Chars::Dash, 20, 255, false},
    {kApiKey, "npm_", Chars::Alnum, 36, 36, false},
    {kApiKey, "pypi-AgEIcHlwaS5vcmc", Chars::Dash, 50, 2048, false},
    {kApiKey, "dckr_pat_", Chars::Dash, 20, 255, false},
    {kApiKey, "hf_", Chars::Alpha, 30, 40, false},
    {kApiKey, "dop_v1_", Chars::Hex, 64, 64, false},
    {kApiKey, "doo_v1_", Chars::Hex, 64, 64, false},
    {kApiKey, "dor_v1_", Chars::Hex, 64, 64, false},
    {kApiKey, "SG.", Chars::Dotted, 60, 80, false},
    {kApiKey, "shpat_", Chars::Hex, 32, 32, false},
    {kApiKey, "shpss_", Chars::Hex, 32, 32, false},
    {kApiKey, "shpca_", Chars::Hex, 32, 32, false},
    {kApiKey, "shppa_", Chars::Hex, 32, 32, false},
    {kApiKey, "hvs.", Chars::Dash, 24, 255, false},
    {kApiKey, "hvb.", Chars::Dash, 24, 255, false},
    {kApiKey, "glsa_", Chars::AlnumUnder, 32, 255, false},
    {kApiKey, "lin_api_", Chars::Alnum, 40, 40, false},
    {kApiKey, "PMAK-", Chars::Dash, 50, 80, false},
    {kApiKey, "ATATT3", Chars::Base64, 50, 2048, false},
    {kApiKey, "AGE-SECRET-KEY-1", Chars::UpperDigit, 58, 58, false},
    {kApiKey, "sntrys_", Chars::Base64, 50, 2048, false},
    {kApiKey, "NRAK-", Chars::UpperDigit, 27, 27, false},
    {kApiKey, "pul-", Chars::Hex, 40, 40, false},
    {kApiKey, "rubygems_", Chars::Hex, 48, 48, false},
};

// The length of the body at `at` if it has the format, else 0.
std::size_t BodyLength(std::string_view s, std::size_t at,
                       const TokenFormat& f) {
  std::size_t n = 0;
  bool digit = false, letter = false;
  while (at + n < s.size() && n <= f.most && InChars(f.chars, s[at + n])) {
    digit |= IsDigit(s[at + n]);
    letter |= IsUpper(s[at + n]) || IsLower(s[at + n]);
    ++n;
  }
  if (n < f.least || n > f.most || (f.mixed && !(digit && letter))) return 0;
  return n;
}

constexpr int kFamilies = kApiKey + 1;

// The first characters of each family's prefixes, made when compiling, so
// most places in a line are passed over at one look.
constexpr auto kFirstChars = [] {
  std::array<std::array<bool, 256>, kFamilies> first{};
  for (const TokenFormat& f : kTokenFormats)
    first[f.family][static_cast<unsigned char>(f.prefix[0])] = true;
  return first;
}();

// Where each family's rows, which stand together, begin and end.
constexpr auto kFamilyRows = [] {
  std::array<std::pair<std::size_t, std::size_t>, kFamilies> rows{};
  for (std::size_t i = std::size(kTokenFormats); i-- > 0;) {
    auto& r = rows[kTokenFormats[i].family];
    if (r.second == 0) r.second = i + 1;
    r.first = i;
  }
  return rows;
}();

void FindTokens(RedactText& t, int family) {
  const auto& firstChars = kFirstChars[family];
  const TokenFormat* first = kTokenFormats + kFamilyRows[family].first;
  const TokenFormat* last = kTokenFormats + kFamilyRows[family].second;
  const std::string_view s = t.text;
  for (const std::size_t i : t.tokenStarts) {
    if (!firstChars[static_cast<unsigned char>(s[i])]) continue;
    for (const TokenFormat* f = first; f != last; ++f) {
      if (s[i] != f->prefix[0] || s.substr(i, f->prefix.size()) != f->prefix)
        continue;
      const std::size_t body = i + f->prefix.size();
      const std::size_t n = BodyLength(s, body, *f);
      if (n == 0) continue;
      Mask(t, body, body + n);
      break;
    }
  }
}

// header.payload.signature, each part base64url; the first two begin with
// eyJ, the encoding of {".
void FindJwt(RedactText& t, int) {
  const std::string_view s = t.text;
  const auto part = [&](std::size_t at) {
    std::size_t n = 0;
    while (at + n < s.size() && InChars(Chars::Dash, s[at + n])) ++n;
    return n;
  };
  for (std::size_t i = s.find("eyJ"); i != std::string_view::npos;
       i = s.find("eyJ", i + 1)) {
    if (!TokenBoundary(s, i)) continue;
    const std::size_t head = part(i);
    if (head < 10 || i + head >= s.size() || s[i + head] != '.') continue;
    const std::size_t body = i + head + 1;
    const std::size_t payload = part(body);
    if (payload < 10 || body + payload >= s.size() ||
        s[body + payload] != '.')
      continue;
    const std::size_t end = body + payload + 1 + part(body + payload + 1);
    Mask(t, i, end);
    i = end - 1;
  }
}

// -----BEGIN ... PRIVATE KEY----- and what follows, to its END line or the
// end of the quoted text.
void FindPrivateKey(RedactText& t, int) {
  const std::string_view s = t.text;
  constexpr std::string_view kBegin = "-----BEGIN ";
  for (std::size_t i = s.find(kBegin); i != std::string_view::npos;
       i = s.find(kBegin, i + 1)) {
    const std::size_t label = i + kBegin.size();
    const std::size_t close = s.find("-----", label);
    if (close == std::string_view::npos || close - label > 40) continue;
    const std::string_view name = s.substr(label, close - label);
    if (!EndsWith(name, "PRIVATE KEY") && !EndsWith(name, "PRIVATE KEY BLOCK"))
      continue;
    const std::size_t from = close + 5;
    std::size_t to = s.find("-----END", from);
    if (to == std::string_view::npos) {
      to = from;
      while (to < s.size() && t.quote[to] == t.quote[i]) ++to;
    }
    Mask(t, from, to);
  }
}

constexpr BuiltinRule kRules[] = {
    {"private-key", "the body of a -----BEGIN ... PRIVATE KEY----- block",
     FindPrivateKey, 0},
    {"authorization-header",
     "the credentials of an Authorization: header (its scheme kept)",
     FindAuthorization, 0},
    {"cookie", "the values of Cookie: headers and of curl -b / --cookie",
     FindCookie, 0},
    {"url-credentials", "the password in scheme://user:password@host",
     FindUrlCredentials, 0},
    {"password-option",
     "a program's own password option: mysql -p..., sshpass -p, docker login "
     "-p, redis-cli -a, ldapsearch -w, zip -P, 7z -p...",
     FindProgramOptions, 0},
    {"user-password", "the password of curl -u user:password and the like",
     FindProgramOptions, 1},
    {"openssl-pass", "pass:SECRET after -passin, -passout and the like",
     FindOpensslPass, 0},
    {"secret-option", "--password VALUE, --token VALUE and other such options",
     FindSecretOption, 0},
    {"secret-assignment",
     "NAME=VALUE where the name says a secret (GITHUB_TOKEN=, --password=, "
     "?access_token=)",
     FindSecretAssignment, 0},
    {"secret-variable", "set -x NAME VALUE, setenv, aws configure set NAME",
     FindSecretVariable, 0},
    {"secret-header",
     "\"password\": \"...\" and X-Api-Key: ... headers and fields",
     FindSecretHeader, 0},
    {"jwt", "JSON web tokens (eyJ....eyJ....)", FindJwt, 0},
    {"aws-access-key", "cloud access key ids (AKIA..., ASIA...)", FindTokens,
     kAws},
    {"github-token", "ghp_, gho_, ghu_, ghs_, ghr_ and github_pat_ tokens",
     FindTokens, kGithub},
    {"gitlab-token", "glpat- and the other GitLab tokens", FindTokens,
     kGitlab},
    {"slack-token", "xoxb-, xoxp- and the other chat tokens", FindTokens,
     kSlack},
    {"webhook-url", "the secret path of chat webhook URLs", FindTokens,
     kWebhook},
    {"api-key",
     "service keys by their prefix: sk-, sk_live_, AIza, npm_, hf_, dckr_pat_, "
     "hvs. ...",
     FindTokens, kApiKey},
    {"high-entropy-value",
     "a random-looking value after a name with KEY, AUTH or CREDENTIALS",
     FindHighEntropyValue, 0},
};

}  // namespace

std::span<const BuiltinRule> BuiltinRules() { return kRules; }

}  // namespace tmx::logger
