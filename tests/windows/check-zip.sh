#!/bin/sh
# Checks the release zip that `cmake --build --preset windows --target package`
# makes: its name carries the project's version, it holds exactly the .exe, the
# two readme files and the sample ip.txt, the text files are what Notepad shows
# right (CR LF line ends; the readme files UTF-8 with a byte order mark), the
# sample holds documentation addresses only, and the .exe in it passes
# check-exe.sh and check-version.sh.
#
#   tests/windows/check-zip.sh build/windows
set -u
. "$(dirname "$0")/lib.sh"

build=${1:?usage: $0 path/to/windows/build/folder}
version=$(sed -n 's/^project(vek-firewall VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip=$build/vek-firewall-$version-win64.zip
[ -f "$zip" ] ||
    fail "no $zip (version $version from CMakeLists.txt): cmake --build --preset windows --target package makes it"
need unzip windows
make_scratch

listing=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="README-en.txt README-zh.txt ip.txt vek-firewall.exe vek-firewall.exe.sha256 "
if [ "$listing" = "$expected" ]; then
    echo "ok: $(basename "$zip") holds $listing"
else
    check_failed "$(basename "$zip") holds '$listing', expected '$expected'"
fi
unzip -q "$zip" -d "$scratch/zip" || check_failed "cannot extract $zip"

# Every line of the file ends with CR LF: as many CR LF pairs as LFs, as many
# as CRs, and the last byte a LF.
crlf_only() {
    lf=$(tr -cd '\n' <"$1" | wc -c)
    cr=$(tr -cd '\r' <"$1" | wc -c)
    pairs=$(sed -n '/\r$/p' "$1" | wc -l)
    [ "$lf" -gt 0 ] && [ "$lf" -eq "$cr" ] && [ "$pairs" -eq "$lf" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]
}

for readme in README-zh.txt README-en.txt; do
    file=$scratch/zip/$readme
    [ -f "$file" ] || continue
    [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = efbbbf ] || check_failed "$readme does not begin with a UTF-8 byte order mark"
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || check_failed "$readme is not valid UTF-8"
    crlf_only "$file" || check_failed "$readme has a line end other than CR LF"
    head -n 1 "$file" | grep -qF " $version" || check_failed "$readme does not name version $version on its first line"
    echo "ok: $readme checked"
done

sample=$scratch/zip/ip.txt
if [ -f "$sample" ]; then
    crlf_only "$sample" || check_failed "ip.txt has a line end other than CR LF"
    # Each address, and each end of a range, lies in 192.0.2.0/24,
    # 198.51.100.0/24, 203.0.113.0/24 or 2001:db8::/32.
    outside=$(tr -d '\r' <"$sample" | tr ',-' '\n\n' |
        grep -Ev '^(192\.0\.2\.|198\.51\.100\.|203\.0\.113\.)[0-9]+(/(2[4-9]|3[0-2]))?$|^2001:db8:[0-9a-f:]*(/(3[2-9]|[4-9][0-9]|1[0-2][0-9]))?$')
    [ -z "$outside" ] || check_failed "ip.txt holds addresses outside the documentation ranges: $outside"
    echo "ok: ip.txt checked"
fi

if (cd "$scratch/zip" && sha256sum --check --status vek-firewall.exe.sha256); then
    echo "ok: vek-firewall.exe.sha256 matches the .exe"
else
    check_failed "vek-firewall.exe.sha256 does not match the .exe in the zip"
fi

exe=$scratch/zip/vek-firewall.exe
if [ -f "$exe" ]; then
    for check in check-exe.sh check-version.sh; do
        if "$here/$check" "$exe" >"$scratch/$check.log" 2>&1; then
            echo "ok: the .exe in the zip passes $check"
        else
            cat "$scratch/$check.log"
            check_failed "the .exe in the zip fails $check"
        fi
    done
fi

finish "$zip holds the .exe, the readme files and the sample ip.txt as they should be"
