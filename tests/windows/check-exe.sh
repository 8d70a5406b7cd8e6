#!/bin/sh
# Checks what the Windows build needs beside it and what it asks of Windows:
# it imports only DLLs that every Windows system has (the C++ runtime, libgcc
# and winpthread are linked in), and it carries its manifest (resource 1,
# asInvoker) and its version information.
#
#   tests/windows/check-exe.sh build/windows/vek-firewall.exe
#
# Environment: MINGW_TRIPLET (default x86_64-w64-mingw32) names the objdump
# and windres to use.
set -u

exe=${1:?usage: $0 path/to/vek-firewall.exe}
triplet=${MINGW_TRIPLET:-x86_64-w64-mingw32}
failures=0

. "$(dirname "$0")/need.sh"
need "$triplet-objdump" windows
need "$triplet-windres" windows

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 1; }

imports=$("$triplet-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no imports found (is $exe a PE file?)"
for dll in $imports; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | shell32.dll | user32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll)
        echo "ok: imports $dll" ;;
    *) fail "imports $dll, which is not part of Windows" ;;
    esac
done

resources=$("$triplet-windres" -J coff -i "$exe" -O rc 2>&1) || fail "windres cannot read the resources: $resources"
echo "$resources" | grep -q '^1 24 /\* RT_MANIFEST \*/' || fail "no manifest resource 1"
echo "$resources" | grep -q 'requestedExecutionLevel level=""asInvoker"" uiAccess=""false""' ||
    fail "the manifest does not ask for asInvoker without uiAccess"
echo "$resources" | grep -q '^1 VERSIONINFO' || fail "no version information"

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) of $exe failed"
    exit 1
fi
echo "PASS: $exe imports only system DLLs and carries its manifest and version"
