// A configuration file that exists but cannot be read: the start says so in
// one line, and no form of the run saves over it; the closing page does not
// claim the settings were saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/main_menu.h"
#include "support/test_support.h"
#include "ui/screen_dump.h"

namespace tmx {
namespace {

namespace fs = std::filesystem;
using test::Dump;
using test::HeadlessApp;

TEST(ConfigFault, AConfigurationThatCannotBeReadIsNeverSavedOver) {
  struct Form {
    const char* name;
    const char* keys;  // from the main menu into the form and out with Esc
  };
  for (const Form& f :
       {Form{"settings", "S<esc>"}, Form{"categories", "C<enter><esc>"},
        Form{"detail", "D<esc>"}}) {
    HeadlessApp h;
    // A FIFO with no writer: a blocking open would hang the start.
    ASSERT_EQ(::mkfifo("TMXREPT.CFG", 0600), 0);
    EXPECT_FALSE(test::RunWithKeys(h, "", RunProgram)) << f.name;
    EXPECT_EQ(
        RowText(h.app.screen, 11, 1, 66),
        "FILE TMXREPT.CFG IS NOT A REGULAR FILE; SETTINGS WILL NOT BE SAVED")
        << f.name << Dump(h.app.screen);
    h.keys.keys.clear();
    h.keys.Push(std::string(" ") + f.keys);
    EXPECT_FALSE(test::RunWithKeys(h, "", RunProgram)) << f.name;
    EXPECT_EQ(RowText(h.app.screen, 1, 1, 58),
              "SETTINGS NOT SAVED: FILE TMXREPT.CFG IS NOT A REGULAR FILE")
        << f.name << Dump(h.app.screen);
    EXPECT_EQ(RowText(h.app.screen, 25, 1, 29),
              "◄ PRESS ANY KEY TO CONTINUE ►");
    struct stat st {};
    ASSERT_EQ(::lstat("TMXREPT.CFG", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode))
        << f.name << ": the configuration was replaced";
    EXPECT_EQ(h.app.settingsNotSaved, "FILE TMXREPT.CFG IS NOT A REGULAR FILE");
  }
}

TEST(ConfigFault,
     TheClosingPageSaysSettingsWereSavedOnlyWhenEverySaveSucceeded) {
  for (bool failed : {false, true}) {
    HeadlessApp h;
    if (failed) fs::create_directory("TMXREPT.CFG");
    // Settings left with Esc (a key for the message when the save fails),
    // then QUIT, YES and Enter on the closing page.
    const std::string keys =
        std::string(" S<esc>") + (failed ? " " : "") + "QY<enter>";
    EXPECT_TRUE(test::RunWithKeys(h, keys, RunProgram))
        << failed << Dump(h.app.screen);
    const std::string page = Dump(h.app.screen);
    EXPECT_EQ(
        page.find("Your settings were saved each time") != std::string::npos,
        !failed)
        << page;
    EXPECT_EQ(page.find("Your settings were NOT saved:") != std::string::npos,
              failed)
        << page;
  }
}

}  // namespace
}  // namespace tmx
