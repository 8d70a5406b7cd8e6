#!/bin/sh
# Checks that the .exe carries one version, the project's: the version that
# CMakeLists.txt gives project() must be the one the banner shows (the .exe run
# under Wine), the version resource's numbers and strings, and the manifest's
# assembly version.
#
#   tests/windows/check-version.sh build/windows/vek-firewall.exe
#
# Environment: MINGW_TRIPLET (default x86_64-w64-mingw32) names the windres to
# use; see wine-prefix.sh for the Wine settings.
set -u

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: $0 path/to/vek-firewall.exe}
case $exe in /*) ;; *) exe=$(pwd)/$exe ;; esac
triplet=${MINGW_TRIPLET:-x86_64-w64-mingw32}
[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 1; }
. "$here/need.sh"
need "$triplet-windres" windows

version=$(sed -n 's/^project(vek-firewall VERSION \([0-9][0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
case $version in
[0-9]*.[0-9]*.[0-9]*) ;;
*) echo "FAIL: no MAJOR.MINOR.PATCH version in project() of CMakeLists.txt"; exit 1 ;;
esac
binary=$(echo "$version" | sed 's/\./, /g')
failures=0
check() {  # what, found, expected
    if [ "$2" = "$3" ]; then
        echo "ok: $1 is $2"
    else
        echo "FAIL: $1 is '$2', the project's version is $3"
        failures=$((failures + 1))
    fi
}

resources=$("$triplet-windres" -J coff -i "$exe" -O rc 2>&1) || { echo "FAIL: windres cannot read the resources"; exit 1; }
check "FILEVERSION" "$(echo "$resources" | sed -n 's/^ *FILEVERSION //p')" "$binary, 0"
check "PRODUCTVERSION" "$(echo "$resources" | sed -n 's/^ *PRODUCTVERSION //p')" "$binary, 0"
check "FileVersion string" "$(echo "$resources" | sed -n 's/^ *VALUE "FileVersion", "\(.*\)"$/\1/p')" "$version"
check "ProductVersion string" "$(echo "$resources" | sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p')" "$version"
check "manifest assembly version" \
    "$(echo "$resources" | sed -n 's/.*<assemblyIdentity .* version=""\([^"]*\)"".*/\1/p')" "$version.0"

. "$here/wine-prefix.sh"
cd "$work" || fail "cannot enter $work"
printf '3\r\n' | timeout "$limit" "$wine" "$exe" >"$scratch/stdout" 2>"$scratch/stderr"
check "banner version" "$(iconv -f GBK -t UTF-8 "$scratch/stdout" | tr -d '\r' | sed -n 's/^版本: //p')" "$version"

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures version check(s) of $exe failed"
    exit 1
fi
echo "PASS: $exe shows and carries version $version, as project() says"
