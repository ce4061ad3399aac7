/*
 * Gives tests a scratch working directory, scripted keys and raw file access. A key script that
 * runs dry raises ScriptEnded, which RunWithKeys turns into false, leaving the screen as the
 * program last drew it for the test to inspect.
 */
#include "support/test_support.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ui/screen_dump.h"

namespace tmx::test {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "tmxtest-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so tmpl holds the real directory name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Step out of the directory before deleting it; the error_code overloads keep a failed cleanup
  // from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void LoadAtStart(HeadlessApp& h) {
  h.app.configProblem = LoadConfig(h.app.configName, h.app.cfg);
  h.app.cfgInFile = h.app.cfg;
}

OtherWindow::OtherWindow(const std::string& configName) : name(configName) {
  // Both copies start equal, so a later Set stands out as the one changed slot.
  LoadConfig(name, known);
  slots = known;
}

SlotSave OtherWindow::Set(int slot, const std::string& text) {
  slots[static_cast<std::size_t>(slot)] = text;
  return SaveChangedSlots(name, known, slots);
}

bool RunWithKeys(HeadlessApp& h, const std::string& keys,
                 void (*screen)(App&)) {
  h.keys.Push(keys);
  try {
    screen(h.app);
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

std::string Dump(const Screen& s, int from, int to) {
  std::string out;
  for (int r = from; r <= to; ++r) out += RowText(s, r) + "\n";
  return out;
}

int EscAtPoll::ReadKey(const Screen& screen, bool wait) {
  if (wait) {
    if (chosen) throw ScriptEnded{};
    chosen = true;
    return '1';
  }
  // Waiting reads are not counted, so escAtPoll numbers the polls alone, from 1.
  if (++polls != escAtPoll) return 0;
  screenAtEsc = RowText(screen, 2, 42, 62);
  return KeyEsc;
}

}  // namespace tmx::test
