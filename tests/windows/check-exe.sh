#!/bin/sh
# Checks what the Windows build needs beside it and what it asks of Windows:
# it imports only DLLs that every Windows system has (the C++ runtime, libgcc
# and winpthread are linked in), and it carries its manifest (resource 1,
# asInvoker, long path aware) and its version information.
#
#   tests/windows/check-exe.sh build/windows/vek-firewall.exe
#
# Environment: MINGW_TRIPLET, as for lib.sh, names the objdump and windres to
# use.
set -u
. "$(dirname "$0")/lib.sh"

exe=${1:?usage: $0 path/to/vek-firewall.exe}
need "$triplet-objdump" windows
need "$triplet-windres" windows
[ -f "$exe" ] || fail "no such file: $exe"

imports=$("$triplet-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || check_failed "no imports found (is $exe a PE file?)"
for dll in $imports; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | advapi32.dll | ole32.dll | oleaut32.dll | shell32.dll | user32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll)
        echo "ok: imports $dll" ;;
    *) check_failed "imports $dll, which is not part of Windows" ;;
    esac
done

resources=$("$triplet-windres" -J coff -i "$exe" -O rc 2>&1) || check_failed "windres cannot read the resources: $resources"
echo "$resources" | grep -q '^1 24 /\* RT_MANIFEST \*/' || check_failed "no manifest resource 1"
echo "$resources" | grep -q 'requestedExecutionLevel level=""asInvoker"" uiAccess=""false""' ||
    check_failed "the manifest does not ask for asInvoker without uiAccess"
echo "$resources" | grep -q 'longPathAware>true</' ||
    check_failed "the manifest does not say the program is long path aware"
echo "$resources" | grep -q '^1 VERSIONINFO' || check_failed "no version information"

finish "$exe imports only system DLLs and carries its manifest and version"
