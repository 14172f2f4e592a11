#!/usr/bin/env bash
# Runs the same command lines through the Linux and the Windows build of
# skyreef-cli (the latter under Wine) on the same inputs, and requires the
# same exit statuses, the same output (line endings aside) and byte-identical
# files. Usage: cross_system_check.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")/.." && pwd)"
wine_run="$here/scripts/wine-run.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The demo image makers of both builds write the same bytes.
"$linux_build/demo/skyreef-demo-rom" "$work/linux.nes" >/dev/null
(cd "$work" && "$wine_run" "$windows_build/demo/skyreef-demo-rom.exe" windows.nes >/dev/null)
cmp "$work/linux.nes" "$work/windows.nes"

# One run of every command on the system's own copy, in its own folder, with
# relative paths so the outputs can be compared as they stand.
run_all() {
    local dir="$1"
    shift
    local cli=("$@")
    mkdir -p "$dir"
    cp "$work/linux.nes" "$dir/rom.nes"
    cp "$work/linux.nes" "$dir/original.nes"
    ln -s "$pictures" "$dir/pictures"
    cd "$dir"
    local n=0
    step() {
        n=$((n + 1))
        local status=0
        "${cli[@]}" "$@" >"out.$n" 2>"err.$n" || status=$?
        echo "$status" >"status.$n"
    }
    step info rom.nes
    step info rom.nes --json
    step set rom.nes lives=7 rolls=2 level=3:slot=5:code=0C palette=9:code=2A
    step set rom.nes level=40:slot=1:code=00
    step info rom.nes --json
    step diff rom.nes
    step patch rom.nes --ips out.ips
    step patch rom.nes --bps out.bps
    step apply original.nes out.bps applied-bps.nes
    step apply original.nes out.ips applied-ips.nes
    step apply original.nes out.bps applied-bps.nes
    step map rom.nes map.png --pictures pictures
    step info missing.nes
    # Refusals: two assignments to one value, an unknown command's help, and
    # an output over the image's own backup.
    step set rom.nes lives=5 lives=6
    step help frob
    step apply rom.nes out.ips rom.nes_backup --force
    # A whole strip with codes the game lacks (warned of), then the values
    # of step 5's document written back; diff of equal files.
    step set rom.nes level=4:codes=0x16,17,0,1,2,3,4,5
    step set rom.nes --from-json out.5
    step diff rom.nes rom.nes
    cd - >/dev/null
}

pictures="$linux_build/pictures"
run_all "$work/linux" "$linux_build/cli/skyreef-cli"
pictures="$windows_build/pictures"
run_all "$work/windows" "$wine_run" "$windows_build/cli/skyreef-cli.exe"

failed=0
for file in $(cd "$work/linux" && ls); do
    case "$file" in
    pictures) ;;
    out.* | err.*)
        # Standard error is text on Windows: "\r\n" line ends.
        if ! cmp -s <(tr -d '\r' <"$work/linux/$file") <(tr -d '\r' <"$work/windows/$file"); then
            echo "differs: $file"
            diff <(tr -d '\r' <"$work/linux/$file") <(tr -d '\r' <"$work/windows/$file") | head -20 || true
            failed=1
        fi
        ;;
    *)
        if ! cmp "$work/linux/$file" "$work/windows/$file"; then
            echo "differs: $file"
            failed=1
        fi
        ;;
    esac
done
if [ "$(cd "$work/linux" && ls)" != "$(cd "$work/windows" && ls)" ]; then
    echo "the two runs left different files:"
    diff <(cd "$work/linux" && ls) <(cd "$work/windows" && ls) || true
    failed=1
fi
# The runs did what they were asked: a sanity check that the comparison is
# not between two empty results.
grep -q '"lives": 7' "$work/linux/out.5" || { echo "set did not land"; failed=1; }
cmp -s "$work/linux/applied-bps.nes" "$work/linux/rom.nes" || { echo "apply did not rebuild"; failed=1; }
[ "$(cat "$work/linux/status.14") $(cat "$work/linux/status.15")" = "2 2" ] ||
    { echo "a duplicate assignment or 'help frob' was not refused as a usage error"; failed=1; }
[ "$(cat "$work/linux/status.16")" != 0 ] && cmp -s "$work/linux/rom.nes_backup" "$work/linux/original.nes" ||
    { echo "apply wrote over the backup"; failed=1; }
if [ "$failed" -ne 0 ]; then
    echo "cross-system check: FAILED"
    exit 1
fi
echo "cross-system check: $(ls "$work/linux" | grep -vc "^pictures$") results identical on Linux and Windows"
