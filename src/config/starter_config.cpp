/*
 * Builds in memory the slots of a new configuration: report settings for one calendar year, and a
 * table of categories with the match strings that catch their commands. StarterConfig fills the
 * settings first, then walks the table once, and a row's position gives its category number and so
 * its block of slots. Moving a row therefore renumbers categories as well as changing which one
 * wins a command. No file is read or written here; the caller gets the finished array by value.
 */
#include "config/starter_config.h"

#include <array>
#include <string>

#include "config/config_slots.h"

namespace tmx {

namespace {

// One row of the table. The fixed array size makes a row with a twentieth string fail to compile,
// so a row cannot run past the strings the editor can show.
struct StarterCategory {
  const char* name;
  // As many as the editor shows; the unused ones stay null.
  std::array<const char*, 19> strings;
};

// In table order: a command that holds strings of two categories goes to
// the earlier one, so the programs that are the command itself come before
// those that often stand in another's arguments (an editor opened on a
// Makefile is editing; ssh running make remotely is a remote shell).
constexpr StarterCategory kStarterCategories[] = {
    {"EDITING",
     {"VIM", "NANO", "EMACS", "GEDIT", "KATE", "KWRITE", "MOUSEPAD", "PLUMA",
      "SUBL", "CODIUM", "CODE .", "MCEDIT", "NEOVIDE", "LEAFPAD", "FEATHERPAD",
      "GNOME-TEXT-EDITOR"}},
    {"DOCUMENTS",
     {"LIBREOFFICE", "SOFFICE", "LOWRITER", "LOCALC", "LOIMPRESS", "EVINCE",
      "OKULAR", "ZATHURA", "MUPDF", "XREADER", "ATRIL", "ABIWORD", "GNUMERIC",
      "PANDOC", "LATEX", "TEXSTUDIO", "OBSIDIAN", "JOPLIN", "CALIBRE"}},
    {"GRAPHICS",
     {"GIMP", "INKSCAPE", "KRITA", "DARKTABLE", "BLENDER", "RAWTHERAPEE",
      "SHOTWELL", "DIGIKAM", "FREECAD", "OPENSCAD", "KICAD", "MAGICK", "GTHUMB",
      "GWENVIEW", "RISTRETTO", "PINTA", "SCRIBUS"}},
    {"MEDIA",
     {"MPV", "VLC", "MPLAYER", "FFMPEG", "FFPLAY", "FFPROBE", "SPOTIFY",
      "RHYTHMBOX", "AUDACIOUS", "CMUS", "NCMPCPP", "YT-DLP", "YOUTUBE-DL",
      "CELLULOID", "TOTEM", "AUDACITY", "KDENLIVE", "SHOTCUT", "HANDBRAKE"}},
    {"BROWSING",
     {"FIREFOX", "CHROMIUM", "CHROME", "BRAVE", "VIVALDI", "EPIPHANY", "FALKON",
      "QUTEBROWSER", "LIBREWOLF", "MIDORI", "W3M", "LYNX", "ELINKS",
      "MICROSOFT-EDGE", "TORBROWSER", "CURL", "WGET", "ARIA2C",
      "XDG-OPEN HTTP"}},
    {"MAIL",
     {"THUNDERBIRD", "BETTERBIRD", "MUTT", "EVOLUTION", "GEARY", "AERC",
      "CLAWS-MAIL", "KMAIL", "SYLPHEED", "MAILSPRING", "HIMALAYA",
      "OFFLINEIMAP", "MBSYNC", "FETCHMAIL", "GETMAIL", "MSMTP", "NOTMUCH",
      "SENDMAIL", "MAILX"}},
    {"CHAT",
     {"SIGNAL-DESKTOP", "TELEGRAM", "DISCORD", "SLACK", "ELEMENT-DESKTOP",
      "WEECHAT", "IRSSI", "HEXCHAT", "PIDGIN", "MUMBLE", "SKYPE", "TEAMS",
      "JAMI", "GOMUKS", "NHEKO", "KONVERSATION", "QUASSEL", "GAJIM",
      "WHATSAPP"}},
    {"VERSION CONTROL",
     {"GIT", "SVN", "HG COMMIT", "HG PUSH", "HG PULL", "HG CLONE", "FOSSIL",
      "BZR", "DARCS", "GH PR", "GH REPO", "GLAB", "REPO SYNC", "QUILT", "DIFF",
      "MELD"}},
    {"KEYS/PASSWORDS",
     {"SSH-KEYGEN", "SSH-ADD", "SSH-COPY-ID", "GPG", "KEEPASS", "BITWARDEN",
      "SECRET-TOOL", "SEAHORSE", "OPENSSL", "CERTBOT", "PASS SHOW",
      "PASS INSERT", "PASS GENERATE", "1PASSWORD"}},
    {"REMOTE SHELLS",
     {"SSH", "MOSH", "TELNET", "SFTP", "SCP", "RSYNC", "PUTTY", "REMMINA",
      "XFREERDP", "VNCVIEWER"}},
    {"PACKAGES",
     {"APT INSTALL", "APT UPDATE", "APT UPGRADE", "APT FULL-UPGRADE",
      "APT REMOVE", "APT AUTOREMOVE", "APT-GET", "APT-CACHE", "APTITUDE",
      "DPKG", "FLATPAK", "SNAP INSTALL", "PIP INSTALL", "PIP3 INSTALL", "PIPX",
      "NPM INSTALL", "CARGO INSTALL", "GEM INSTALL", "NALA"}},
    {"CONTAINERS/VMS",
     {"DOCKER", "PODMAN", "KUBECTL", "K9S", "MINIKUBE", "HELM", "BUILDAH",
      "SKOPEO", "LXC", "INCUS", "VAGRANT", "VIRSH", "VIRT-MANAGER", "QEMU",
      "VIRTUALBOX", "VBOXMANAGE", "DISTROBOX", "TOOLBOX", "KIND CREATE"}},
    {"TESTS",
     {"PYTEST", "CTEST", "CARGO TEST", "GO TEST", "NPM TEST", "NPM RUN TEST",
      "YARN TEST", "MAKE CHECK", "MAKE TEST", "MESON TEST", "NINJA TEST",
      "JEST", "VITEST", "MOCHA", "PHPUNIT", "RSPEC", "UNITTEST", "GRADLE TEST",
      "MVN TEST"}},
    {"BUILDS",
     {"MAKE", "NINJA", "MESON", "GCC", "G++", "CLANG", "RUSTC", "CARGO",
      "GO BUILD", "GRADLE", "MVN", "JAVAC", "BAZEL", "SCONS", "AUTORECONF",
      "CONFIGURE", "DEBUILD", "NPM RUN BUILD"}},
    {"PROGRAMMING",
     {"PYTHON", "NODE", "RUBY", "PERL", "JAVA", "PHP", "GDB", "LLDB",
      "VALGRIND", "STRACE", "JUPYTER", "GHCI", "DENO", "JULIA", "OCAML", "SBCL",
      "RSTUDIO", "PYCHARM", "ECLIPSE"}},
    {"DATABASES",
     {"PSQL", "PG_DUMP", "MYSQL", "MARIADB", "SQLITE", "MONGO", "REDIS-CLI",
      "DBEAVER", "PGADMIN", "SQLCMD", "DUCKDB", "CLICKHOUSE", "INFLUX",
      "CQLSH"}},
    {"GAMES",
     {"STEAM", "LUTRIS", "HEROIC", "NETHACK", "MINETEST", "MINECRAFT",
      "SUPERTUX", "WESNOTH", "RETROARCH", "DOSBOX", "SCUMMVM", "FREECIV",
      "XONOTIC", "OPENTTD", "ANGBAND", "AISLERIOT", "GNOME-MINES", "0AD"}},
    {"FILES/BACKUPS",
     {"NAUTILUS", "THUNAR", "DOLPHIN", "PCMANFM", "NEMO", "RANGER", "YAZI",
      "ZIP", "UNRAR", "7Z", "RCLONE", "SYNCTHING", "BORG", "RESTIC", "DEJA-DUP",
      "TIMESHIFT", "DUPLICITY", "NCDU", "BAOBAB"}},
    {"NETWORK",
     {"PING", "TRACEROUTE", "NMCLI", "NMTUI", "IP ADDR", "IP LINK", "IP ROUTE",
      "NSLOOKUP", "NMAP", "IPERF", "WIRESHARK", "TCPDUMP", "NETSTAT", "IWCTL",
      "WPA_CLI", "IFCONFIG", "WG-QUICK", "TAILSCALE", "OPENVPN"}},
    {"SYSTEM",
     {"SYSTEMCTL", "JOURNALCTL", "LOGINCTL", "HTOP", "BTOP", "DMESG", "MOUNT",
      "LSBLK", "FDISK", "PARTED", "SMARTCTL", "SENSORS", "POWERTOP", "CRONTAB",
      "SHUTDOWN", "REBOOT", "UPOWER", "NVIDIA-SMI", "SUDO"}},
};

// MM-DD-YY of 1 January and 31 December of the year.
std::string YearDay(const char* monthDay, int year) {
  // The year sits at fixed columns in the eight-character date, so a one-digit remainder needs its
  // zero back: 2005 leaves 5 and gives "01-01-05", 2024 gives "01-01-24". The year must not be
  // negative, and monthDay brings its own closing hyphen.
  const int yy = year % 100;
  return std::string(monthDay) + (yy < 10 ? "0" : "") + std::to_string(yy);
}

// Drops the directories, so the export's name does not carry the configuration's path: "conf/WORK"
// gives "WORK". A name without a slash comes back whole, and one that ends in a slash gives an
// empty text.
std::string BaseName(std::string_view configName) {
  const size_t slash = configName.find_last_of('/');
  return std::string(slash == std::string_view::npos
                         ? configName
                         : configName.substr(slash + 1));
}

}  // namespace

CfgSlots StarterConfig(std::string_view configName, int year) {
  // Each string starts out empty, so the slots not assigned below, such as the search strings and
  // the spare match strings, stay blank.
  CfgSlots cfg;
  cfg[kLogNameSlot] = "";  // tmxlog's own log
  // Both dates carry their year and have no blanks, because DateProblem reports a range without a
  // day when the ending date lacks its year.
  cfg[kStartDateSlot] = YearDay("01-01-", year);
  cfg[kEndDateSlot] = YearDay("12-31-", year);
  // A desktop PC at its usual load and a flat screen; laptops use less.
  cfg[kPcWattsSlot] = " 80";
  cfg[kMonitorWattsSlot] = " 25";
  // PriceDigits appends "0000" and keeps four digits after the point, so this becomes "1500",
  // fifteen cents in ten-thousandths of a dollar.
  cfg[kPriceSlot] = "0.15";
  cfg[kExportNameSlot] = BaseName(configName) + ".CSV";
  // TakeReportSettings keeps only the first letter of this and the next four choices, so the
  // capitals matter: "Monthly" gives 'M', while a small 'm' would run as the total.
  cfg[kDelimiterSlot] = "Commas";
  cfg[kLayoutSlot] = "DATES/CATEGORIES";
  cfg[kTimeFormatSlot] = "Hour:Minutes";
  cfg[kSummarySlot] = "Monthly";
  cfg[kUsageListSlot] = "Yes";
  // Raised before use, so the first row is category 1; 0 stands for no category. Row 1 has its
  // name in slot 26 and its strings from slot 27, row 20 its name in slot 501. The table must keep
  // to kCategories rows, since a 22nd would reach slot 551, the first search string.
  int n = 0;
  for (const StarterCategory& c : kStarterCategories) {
    ++n;
    cfg[CategoryNameSlot(n)] = c.name;
    int j = 0;
    for (const char* text : c.strings) {
      // j moves on only for a string that is there, so a row's strings fill its block from match
      // string 1 without gaps: NANO, second under EDITING, goes to slot 28. It ends at 19 at most,
      // which leaves match strings 20 and 21 blank.
      if (text != nullptr) cfg[MatchStringSlot(n, ++j)] = text;
    }
  }
  return cfg;
}

}  // namespace tmx
