# Sourced by the real-window checks: starts Xvfb on a display number it
# picks itself (told on a pipe), sets xvfb_pid and DISPLAY, and leaves Qt to
# choose its own platform. Needs fail() and $work from the caller.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&3 || fail "Xvfb did not start"
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM

# Prints the visible windows whose title matches, one id a line, waiting up
# to $1 seconds for the first. A window that closes while xdotool looks at
# it makes that look fail with an X error: such a look is simply repeated.
wait_for_windows() {
    local seconds="$1" title="$2" found
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if found=$(xdotool search --onlyvisible --name "$title" 2>/dev/null) && [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
