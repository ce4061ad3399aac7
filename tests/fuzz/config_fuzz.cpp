// The configuration loader on any bytes: only slots 1..650 are filled, each
// with its line by the line rule, the others keep their texts; what was
// loaded is saved as exactly 650 lines and loads back identically; a save
// that cannot be written leaves the old file as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "fuzz/fuzz_support.h"

using namespace tmx;
using tmx::fuzz::Require;

namespace {

// No loaded slot can hold a line end, so this marks a slot left alone.
const std::string kUntouched = "\n";

void CheckSavedForm(const std::string& file) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      Require(i > 0 && file[i - 1] == '\r', "saved line ends without CR LF");
      ++lines;
    }
  }
  Require(lines == kSlotCount,
          "saved file has " + std::to_string(lines) + " lines");
  Require(file.size() >= 2 && file.substr(file.size() - 2) == "\r\n",
          "saved file does not end with CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  CfgSlots loaded;
  loaded.fill(kUntouched);
  LoadConfigText(text, loaded);
  Require(loaded[0] == kUntouched, "slot 0 was written");
  const std::vector<std::string> lines = fuzz::SplitLines(text);
  for (int k = 1; k <= kSlotCount; ++k) {
    const std::size_t line = static_cast<std::size_t>(k - 1);
    const std::string& want = line < lines.size() ? lines[line] : kUntouched;
    Require(loaded[k] == want,
            "slot " + std::to_string(k) + " does not hold its line");
  }

  // Round trip through the file, starting from empty slots as the program
  // does.
  fuzz::ScratchDir dir;
  CfgSlots first{};
  LoadConfigText(text, first);
  Require(SaveConfig("FUZZ", first), "save failed");
  const std::string saved = fuzz::ReadWholeFile("FUZZ.CFG");
  CheckSavedForm(saved);
  CfgSlots again{};
  LoadConfig("FUZZ", again);
  Require(again == first, "save then load changed a slot");
  Require(dir.Files() == std::vector<std::string>{"FUZZ.CFG"},
          "save left a file behind");

  // A save that runs out of room part way keeps the old file whole.
  if (size > 0 && data[0] % 4 == 0) {
    CfgSlots changed = first;
    changed[1] += "X";
    bool ok;
    {
      fuzz::FileSizeLimit full(data[size - 1] * 8u);
      ok = SaveConfig("FUZZ", changed);
    }
    const std::string after = fuzz::ReadWholeFile("FUZZ.CFG");
    if (ok) {
      CheckSavedForm(after);
      CfgSlots back{};
      LoadConfigText(after, back);
      Require(back == changed,
              "a save that succeeded under the limit lost a slot");
    } else {
      Require(after == saved, "a failed save changed the file");
    }
    Require(dir.Files() == std::vector<std::string>{"FUZZ.CFG"},
            "failed save left a file");
  }
  return 0;
}
