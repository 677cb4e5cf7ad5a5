# The Debian packages of the build, and functions that install those missing.
# Sourced by ./run (terravel_install_deps: what building and running the
# programs need) and ./test (terravel_install_test_deps: that and what only the
# tests need).

# Building and running: the compiler and CMake, GoogleTest (the build's CMake
# files ask for it), the viewer's HTTP and PNG libraries, Qt 6 Widgets and its
# Linguist tools and translations for tupfex, man to read the man pages.
terravel_run_packages="cmake ninja-build g++ libgtest-dev libcpp-httplib-dev libpng-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n man-db"
# Only the tests: the benchmarks, the format check, the packages' tools (dpkg-shlibdeps,
# file), the Windows build and wine (with GoogleTest's sources for it), makensis for the
# Windows installer, chromium (and below node and npm) for the viewer's browser test.
terravel_test_packages="libbenchmark-dev clang-format shellcheck dpkg-dev file g++-mingw-w64-x86-64-posix wine wine64 googletest nsis chromium"

# `terravel_install_packages [--node] PACKAGE...`
terravel_install_packages() {
  local node=""
  if [ "${1:-}" = --node ]; then
    node=1
    shift
  fi
  local missing=""
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  # Node.js and npm may come with the machine from another source, whose nodejs
  # package bundles npm and conflicts with Debian's: take Debian's only where the
  # commands are missing.
  if [ -n "$node" ]; then
    command -v node >/dev/null 2>&1 || missing="$missing nodejs"
    command -v npm >/dev/null 2>&1 || missing="$missing npm"
  fi
  [ -z "$missing" ] && return 0
  echo "Installing:$missing" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
}

terravel_install_deps() {
  # shellcheck disable=SC2086
  terravel_install_packages $terravel_run_packages
}

terravel_install_test_deps() {
  # shellcheck disable=SC2086
  terravel_install_packages --node $terravel_run_packages $terravel_test_packages
}
