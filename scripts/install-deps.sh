#!/usr/bin/env bash
# Installs the Debian packages a build needs, only when some are missing.
#   scripts/install-deps.sh [--check] [base] [windows] [fuzz] [bench] [ansible]
# With --check it installs nothing: it prints the missing packages and exits 1
# when there are any.
set -euo pipefail

check_only=0
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi

packages=()
for group in "${@:-base}"; do
  case "$group" in
    # util-linux gives setpriv, with which a test runs the program as root
    # without the right to read every file.
    base) packages+=(cmake ninja-build g++ libgtest-dev libgmock-dev libsqlite3-dev sqlite3 util-linux nlohmann-json3-dev python3-jsonschema) ;;
    # wine brings the wine, wineboot, wineserver and winepath commands;
    # wine64 alone has only the loader. localedef needs the locale sources
    # (locales) for the UTF-8 locales the Wine runner compiles; script (bsdutils)
    # gives a Wine check a terminal; procps (pgrep, ps) finds the process a
    # Wine check signals.
    windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 locales unzip zip bsdutils procps) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(libbenchmark-dev) ;;
    # ansible-playbook is in ansible-core; ansible brings the ansible.windows collection.
    ansible) packages+=(ansible ansible-core python3-winrm) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$check_only" -eq 1 ]; then
  echo "${missing[*]}"
  exit 1
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
