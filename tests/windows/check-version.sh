#!/bin/sh
# Checks that the .exe carries one version, the project's: the version that
# CMakeLists.txt gives project() must be the one the banner shows (the .exe run
# under Wine), the version resource's numbers and strings, and the manifest's
# assembly version.
#
#   tests/windows/check-version.sh build/windows/vek-firewall.exe
#
# Environment: as for lib.sh; MINGW_TRIPLET names the windres to use.
set -u
. "$(dirname "$0")/lib.sh"

exe=$(absolute "${1:?usage: $0 path/to/vek-firewall.exe}")
[ -f "$exe" ] || fail "no such file: $exe"
need "$triplet-windres" windows

version=$(sed -n 's/^project(vek-firewall VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
case $version in
[0-9]*.[0-9]*.[0-9]*) ;;
*) fail "no MAJOR.MINOR.PATCH version in project() of CMakeLists.txt" ;;
esac
binary=$(echo "$version" | sed 's/\./, /g')
check() {  # what, found, expected
    if [ "$2" = "$3" ]; then
        echo "ok: $1 is $2"
    else
        check_failed "$1 is '$2', the project's version is $3"
    fi
}

resources=$("$triplet-windres" -J coff -i "$exe" -O rc 2>&1) || fail "windres cannot read the resources"
check "FILEVERSION" "$(echo "$resources" | sed -n 's/^ *FILEVERSION //p')" "$binary, 0"
check "PRODUCTVERSION" "$(echo "$resources" | sed -n 's/^ *PRODUCTVERSION //p')" "$binary, 0"
check "FileVersion string" "$(echo "$resources" | sed -n 's/^ *VALUE "FileVersion", "\(.*\)"$/\1/p')" "$version"
check "ProductVersion string" "$(echo "$resources" | sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p')" "$version"
check "manifest assembly version" \
    "$(echo "$resources" | sed -n 's/.*<assemblyIdentity .* version=""\([^"]*\)"".*/\1/p')" "$version.0"

make_scratch
fresh_prefix
run_wine banner "$exe" <"$(answers '3\r\n')"
shown=$(iconv -f GBK -t UTF-8 "$scratch/banner.out" | tr -d '\r' | sed -n 's/^版本: //p')
[ "$shown" = "$version" ] || show_run banner
check "banner version" "$shown" "$version"

finish "$exe shows and carries version $version, as project() says"
