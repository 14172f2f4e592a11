#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# files in place, a valid desktop entry and AppStream description, and a
# launcher that starts the editor in its pictures' folder from any current
# directory.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$prefix" "$elsewhere"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/skyreef-level-editor \
         lib/skyreef-level-editor/skyreef-editor \
         lib/skyreef-level-editor/help.txt \
         share/skyreef-level-editor/pictures/big/logo.bmp \
         share/skyreef-level-editor/pictures/big/16.bmp \
         share/skyreef-level-editor/pictures/small/sFF.bmp \
         share/applications/skyreef-level-editor.desktop \
         share/mime/packages/skyreef-level-editor.xml \
         share/icons/hicolor/scalable/apps/skyreef-level-editor.svg \
         share/metainfo/io.github.skyreef.leveleditor.metainfo.xml \
         bin/skyreef-cli \
         share/man/man1/skyreef-cli.1 \
         share/bash-completion/completions/skyreef-cli; do
    [ -s "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/skyreef-level-editor" ] || fail "launcher is not executable"
[ "$(head -n 1 "$prefix/lib/skyreef-level-editor/help.txt")" = "Skyreef Level Editor 1.0.0 - user's guide" ] ||
    fail "the guide's heading: $(head -n 1 "$prefix/lib/skyreef-level-editor/help.txt")"
count=$(ls "$prefix/share/skyreef-level-editor/pictures/small" | wc -l)
[ "$count" -eq 256 ] || fail "expected 256 thumbnails, found $count"

out=$(desktop-file-validate "$prefix/share/applications/skyreef-level-editor.desktop" 2>&1) || fail "desktop entry: $out"
[ -z "$out" ] || fail "desktop entry warnings: $out"

# The AppStream description: valid without a warning, launching the desktop
# entry installed beside it, released as the version the guide carries.
metainfo="$prefix/share/metainfo/io.github.skyreef.leveleditor.metainfo.xml"
command -v appstreamcli >/dev/null || fail "appstreamcli (Debian's appstream) is not installed"
# --strict makes a warning fail as an error does.
out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) || fail "AppStream description: $out"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -s "$prefix/share/applications/$launchable" ] || fail "AppStream launchable '$launchable' is not installed"
grep -q '<release version="1.0.0" date="[0-9-]*"/>' "$metainfo" || fail "AppStream release is not 1.0.0"

# skyreef-cli(1): man renders it without a warning, with every command of
# the tool's own help and each command's help text.
command -v man >/dev/null || fail "man (Debian's man-db) is not installed"
manual="$prefix/share/man/man1/skyreef-cli.1"
page=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$manual" 2>"$elsewhere/man.err") || fail "man -l failed: $(cat "$elsewhere/man.err")"
[ ! -s "$elsewhere/man.err" ] || fail "man -l warns: $(cat "$elsewhere/man.err")"
commands=$("$prefix/bin/skyreef-cli" --help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p')
[ "$(echo "$commands" | wc -l)" -ge 6 ] || fail "no commands in the help: $commands"
for c in $commands; do
    grep -q "^   $c\$" <<<"$page" || fail "the manual page has no section for $c"
    line=$("$prefix/bin/skyreef-cli" "$c" --help | sed -n 3p)
    [ -n "$line" ] && grep -qF -- "$line" <<<"$page" || fail "the manual page lacks $c's help line: $line"
done
grep -qF -- "--retake-backup" <<<"$page" || fail "the manual page lost its hyphens"

# The bash completion: commands, options and the files a command takes.
complete_line() { # the words of a command line, the last one being completed
    (cd "$elsewhere/files" && bash --norc -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _skyreef_cli skyreef-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$prefix/share/bash-completion/completions/skyreef-cli" "$@")
}
mkdir -p "$elsewhere/files/levels"
touch "$elsewhere/files/game.nes" "$elsewhere/files/GAME2.NES" "$elsewhere/files/fix.ips" \
      "$elsewhere/files/fix.bps" "$elsewhere/files/notes.txt"
[ "$(complete_line skyreef-cli s)" = set ] || fail "after 'skyreef-cli s': $(complete_line skyreef-cli s)"
[ "$(complete_line skyreef-cli info '')" = "$(printf 'GAME2.NES\ngame.nes\nlevels')" ] ||
    fail "info's files: $(complete_line skyreef-cli info '')"
[ "$(complete_line skyreef-cli apply game.nes f)" = "$(printf 'fix.bps\nfix.ips')" ] ||
    fail "apply's files: $(complete_line skyreef-cli apply game.nes f)"
[ "$(complete_line skyreef-cli patch game.nes --)" = "$(printf -- '--against-backup\n--base\n--bps\n--force\n--from\n--help\n--ips')" ] ||
    fail "patch's options: $(complete_line skyreef-cli patch game.nes --)"
[ "$(complete_line skyreef-cli help m)" = map ] || fail "after 'skyreef-cli help m': $(complete_line skyreef-cli help m)"

# The launcher from another folder: the editor must run with the pictures'
# folder current.
cd "$elsewhere"
QT_QPA_PLATFORM=offscreen "$prefix/bin/skyreef-level-editor" >/dev/null 2>&1 &
pid=$!
# Wait for the launcher to hand over to the program, then read where it runs.
for _ in $(seq 1 200); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    case "$exe" in *skyreef-editor) break ;; esac
    sleep 0.1
done
cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
kill -0 "$pid" 2>/dev/null || fail "the editor did not keep running"
[ "$exe" = "$prefix/lib/skyreef-level-editor/skyreef-editor" ] || fail "launcher ran $exe"
[ "$cwd" = "$(readlink -f "$prefix/share/skyreef-level-editor/pictures")" ] || fail "editor runs in $cwd"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=

# Open with: a ROM image named relative to the folder the launcher is run
# in reaches the editor, which opens it (and so makes its backup there).
"$build_dir/demo/skyreef-demo-rom" "$elsewhere/my game.nes" >/dev/null
QT_QPA_PLATFORM=offscreen "$prefix/bin/skyreef-level-editor" "my game.nes" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 200); do
    [ -f "$elsewhere/my game.nes_backup" ] && break
    sleep 0.1
done
[ -f "$elsewhere/my game.nes_backup" ] || fail "the launcher's argument was not opened"
grep -q '^MimeType=application/x-nes-rom;$' "$prefix/share/applications/skyreef-level-editor.desktop" ||
    fail "desktop entry declares no ROM type"
grep -q '^Exec=skyreef-level-editor %f$' "$prefix/share/applications/skyreef-level-editor.desktop" ||
    fail "desktop entry passes no file"
echo "install tree: OK"
