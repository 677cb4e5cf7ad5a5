# Installs the Debian packages the build needs, when some are missing.
# Sourced by ./run and ./test.
terravel_install_deps() {
  local wanted="cmake ninja-build g++ libgtest-dev libbenchmark-dev libcpp-httplib-dev libpng-dev chromium qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n dpkg-dev file man-db clang-format shellcheck g++-mingw-w64-x86-64-posix wine wine64 googletest"
  local missing=""
  for p in $wanted; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  # Node.js and npm (the viewer's browser test) may come with the machine from
  # another source, whose nodejs package bundles npm and conflicts with
  # Debian's: take Debian's only where the commands are missing.
  command -v node >/dev/null 2>&1 || missing="$missing nodejs"
  command -v npm >/dev/null 2>&1 || missing="$missing npm"
  [ -z "$missing" ] && return 0
  echo "Installing:$missing" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
}
