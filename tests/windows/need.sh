# Sourced by the scripts in tests/windows. need COMMAND GROUP stops the script
# when COMMAND is not installed, saying which scripts/install-deps.sh group
# installs it.
need() {
    command -v "$1" >/dev/null 2>&1 || {
        echo "FAIL: $(basename "$0") needs $1, which is not installed: scripts/install-deps.sh $2" >&2
        exit 1
    }
}
