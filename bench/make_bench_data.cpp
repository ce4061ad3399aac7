// Writes a deterministic benchmark activity log and a 20-category
// configuration with about 400 match strings, plus the match strings one per
// line for grep.
//
//   tmx_bench_data DIR [MEGABYTES [history|long]]
//
// The log spans 1988 to 2026 in time order: switch-on records, program runs
// whose commands repeat as they do on a real PC, lower case, commas and
// quotes now and then. With "history" the commands are shaped like a modern
// shell history instead: most carry arguments, paths or messages that vary,
// so well over 40% of the command texts occur only once; mixed case, and a
// long line (a pipeline, a pasted JSON body) now and then. With "long" every
// command is 150 to 2500 characters and occurs once, and the string that
// decides its category, in half of them, stands mostly in the second half.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small fixed generator, so the data is the same on every machine.
struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int Below(int n) {
    return static_cast<int>(Next() % static_cast<std::uint64_t>(n));
  }
};

std::string Word(Rng& rng, int minLen, int maxLen) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  int n = minLen + rng.Below(maxLen - minLen + 1);
  std::string w;
  for (int i = 0; i < n; ++i) w += kLetters[rng.Below(26)];
  return w;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A modern shell history line: git, cd, an editor, a build, a grep, a
// curl... with arguments that vary from one use to the next.
std::string HistoryCommand(Rng& rng, const std::vector<std::string>& programs,
                           const std::vector<std::string>& files,
                           const std::vector<std::string>& habits) {
  auto file = [&] { return files[static_cast<size_t>(rng.Below(3000))]; };
  auto word = [&] { return Word(rng, 2, 9); };
  auto path = [&] {
    std::string p = rng.Below(2) ? "~/src/" : "/home/ann/work/";
    for (int i = rng.Below(4); i >= 0; --i) p += word() + "/";
    return p + file();
  };
  auto mixed = [&](std::string s) {  // a capital here and there
    for (char& c : s) {
      if (c >= 'a' && c <= 'z' && rng.Below(6) == 0)
        c = static_cast<char>(c - 32);
    }
    return s;
  };
  std::string line;
  switch (rng.Below(12)) {
    case 0:
      line = "git commit -m \"" + mixed(word() + " " + word() + " " + word()) +
             " #" + std::to_string(rng.Below(100000)) + "\"";
      break;
    case 1: line = "cd " + path(); break;
    case 2: line = (rng.Below(2) ? "vim " : "code ") + path(); break;
    case 3: line = "grep -rn " + mixed(word()) + " " + path(); break;
    case 4:
      line = "ssh " + word() + "@" + word() + ".example.org -p " +
             std::to_string(1000 + rng.Below(9000));
      break;
    case 5:
      line = programs[static_cast<size_t>(rng.Below(1200))] + " --" + word() +
             "=" + std::to_string(rng.Below(1000000)) + " " + path();
      break;
    case 6:
      line = "make -j" + std::to_string(1 + rng.Below(16)) + " " + word();
      break;
    case 7:
      line = "docker run --rm -it " + word() + "/" + word() + ":" +
             std::to_string(rng.Below(30)) + "." +
             std::to_string(rng.Below(10));
      break;
    default: line = habits[static_cast<size_t>(rng.Below(600))]; break;
  }
  if (rng.Below(150) == 0) {  // a long one: a pipeline with a JSON body
    line = "curl -s -X POST https://api.example.org/v1/" + word() + " -d '{";
    for (int i = 200 + rng.Below(1500); i > 0; i -= 12)
      line += "\"" + word() + "\": " + std::to_string(rng.Below(99999)) + ", ";
    line += "}' | jq ." + word();
  }
  return line;
}

// A long command line of 150 to 2500 characters that occurs once: words,
// paths and numbers, with one of the programs the categories look for in
// half of them, mostly late in the line, in mixed case.
std::string LongCommand(Rng& rng, const std::vector<std::string>& programs) {
  const int length = 150 + rng.Below(2351);
  std::string line;
  while (static_cast<int>(line.size()) < length) {
    line += Word(rng, 2, 12);
    line += rng.Below(5) == 0 ? "/" : " ";
    if (rng.Below(7) == 0) line += std::to_string(rng.Below(1000000)) + " ";
  }
  line.resize(static_cast<size_t>(length));
  if (rng.Below(2) == 0) {
    std::string p = programs[static_cast<size_t>(rng.Below(400))];
    if (rng.Below(2) == 0) p = Upper(p);
    const int at = length / 2 + rng.Below(length / 2);
    line.insert(static_cast<size_t>(at), " " + p + " ");
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [MEGABYTES]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::int64_t target = (argc > 2 ? std::atoll(argv[2]) : 1024) << 20;
  const std::string shape = argc > 3 ? argv[3] : "";
  const bool history = shape == "history";
  const bool longLines = shape == "long";
  Rng rng{0x9E3779B97F4A7C15ull};

  // Program names: the first 400 are what the categories look for.
  std::vector<std::string> programs;
  for (int i = 0; i < 1200; ++i) programs.push_back(Word(rng, 3, 9));
  std::vector<std::string> files;
  for (int i = 0; i < 3000; ++i) {
    files.push_back(Word(rng, 2, 8) + "." + Word(rng, 1, 3));
  }

  std::FILE* cfg = std::fopen((dir + "/BENCH.CFG").c_str(), "wb");
  std::FILE* pat = std::fopen((dir + "/patterns.txt").c_str(), "wb");
  std::FILE* log = std::fopen((dir + "/BENCH.LOG").c_str(), "wb");
  if (!cfg || !pat || !log) {
    std::perror("tmx_bench_data");
    return 1;
  }
  std::vector<std::string> slots(651);
  slots[1] = "BENCH.LOG";
  slots[2] = "01-01-88";
  slots[3] = "12-31-26";
  slots[4] = "150";
  slots[5] = " 60";
  slots[6] = "0.14";
  slots[7] = "BENCH.CSV";
  slots[8] = "Commas";
  slots[9] = "CATEGORY/DATES";
  slots[10] = "Minutes";
  slots[11] = "Monthly";
  slots[12] = "Yes";
  for (int k = 1; k <= 20; ++k) {
    slots[25 * k + 1] = "CATEGORY " + std::to_string(k);
    for (int j = 0; j < 20; ++j) {
      std::string m = Upper(programs[static_cast<size_t>((k - 1) * 20 + j)]);
      if (j < 19) {
        slots[25 * k + 2 + j] = m;
      } else {
        slots[25 * k + 21] = m;  // one of the two slots only a file fills
      }
      std::fprintf(pat, "%s\n", m.c_str());
    }
  }
  for (int k = 1; k <= 650; ++k) std::fprintf(cfg, "%s\r\n", slots[k].c_str());

  // Everyday commands: a few hundred distinct lines used over and over,
  // with a long tail of one-off ones.
  std::vector<std::string> habits;
  for (int i = 0; i < 600; ++i) {
    const std::string& p = programs[static_cast<size_t>(rng.Below(1200))];
    std::string line = p;
    int args = rng.Below(4);
    for (int a = 0; a < args; ++a)
      line += " " + files[static_cast<size_t>(rng.Below(3000))];
    if (rng.Below(40) == 0) line += " -o out,log";
    if (rng.Below(60) == 0) line = "\"" + line + "\"";
    if (rng.Below(3) == 0) line = Upper(line);
    habits.push_back(line);
  }

  std::int64_t written = 0;
  std::string out;
  out.reserve(1 << 20);
  char buf[64];
  // Enough records per day that the span from 1988 on fills the target.
  const int perDay = static_cast<int>(target / (14245 * 45)) + 1;
  for (int y = 1988; written < target && y <= 2079; ++y) {
    for (int m = 1; m <= 12 && written < target; ++m) {
      for (int d = 1; d <= DaysIn(y, m) && written < target; ++d) {
        int minute = 7 * 60 + rng.Below(120);
        std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d\r\n", y % 100, m,
                      d, minute / 60, minute % 60);
        out += buf;
        for (int r = 0; r < perDay; ++r) {
          int elapsed = rng.Below(8) == 0 ? rng.Below(7200) : rng.Below(300);
          minute = (minute + 1 + elapsed / 60) % (24 * 60);
          std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d%02d%02d  ",
                        y % 100, m, d, minute / 60, minute % 60, elapsed / 3600,
                        elapsed / 60 % 60, elapsed % 60);
          out += buf;
          if (longLines) {
            out += LongCommand(rng, programs);
          } else if (history) {
            out += HistoryCommand(rng, programs, files, habits);
          } else if (rng.Below(10) == 0) {
            out += programs[static_cast<size_t>(rng.Below(1200))] + " " +
                   files[static_cast<size_t>(rng.Below(3000))];
          } else {
            out += habits[static_cast<size_t>(rng.Below(600))];
          }
          out += "\r\n";
        }
        if (out.size() > (1 << 20) - 4096) {
          std::fwrite(out.data(), 1, out.size(), log);
          written += static_cast<std::int64_t>(out.size());
          out.clear();
        }
      }
    }
  }
  std::fwrite(out.data(), 1, out.size(), log);
  std::fclose(log);
  std::fclose(cfg);
  std::fclose(pat);
  return 0;
}
