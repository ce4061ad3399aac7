# Sourced by the other scripts: makes sure the Debian packages named in
# $@ are installed. It says first what it will install, and what a package
# changes on the machine beyond itself; as root it then installs what is
# missing, otherwise it prints the apt-get line to run and stops.

# What installing a package does to the machine besides adding files.
declare -A PACKAGE_NOTES=(
  [acct]="Debian starts machine-wide process accounting (into /var/log/account/pacct) when acct is installed, and it stays on afterwards; 'apt-get purge acct' switches it off again"
)

# Installed without their recommended packages: a headless browser for the
# tests needs none of the desktop services (avahi, printing, notifications)
# they would bring and start.
declare -A NO_RECOMMENDS=([chromium]=1)

ensure_packages() {
  local missing=()
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "These Debian packages are needed and will be installed: ${missing[*]}" >&2
  for pkg in "${missing[@]}"; do
    [ -n "${PACKAGE_NOTES[$pkg]:-}" ] && echo "  note: ${PACKAGE_NOTES[$pkg]}." >&2
  done
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    local plain=() bare=()
    for pkg in "${missing[@]}"; do
      if [ -n "${NO_RECOMMENDS[$pkg]:-}" ]; then bare+=("$pkg"); else plain+=("$pkg"); fi
    done
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      { [ ${#plain[@]} -eq 0 ] ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${plain[@]}" >/dev/null; } &&
      { [ ${#bare[@]} -eq 0 ] ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
          "${bare[@]}" >/dev/null; } ||
      { echo "apt-get install failed" >&2; exit 1; }
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

BUILD_PACKAGES=(cmake ninja-build g++ pkgconf libgtest-dev libgmock-dev
  libsqlite3-dev libsystemd-dev nlohmann-json3-dev)
