# Sourced by the real-window checks: starts Xvfb on a display number it
# picks itself (told on a pipe), sets xvfb_pid and DISPLAY, and leaves Qt to
# choose its own platform. Needs fail() and $work from the caller.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&3 || fail "Xvfb did not start"
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM
