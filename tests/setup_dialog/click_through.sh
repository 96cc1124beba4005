#!/usr/bin/env bash
# setup.exe from start to end, as a person would use it: started under Wine
# from a folder named "QuorvanTide", on a private Xvfb display, its buttons
# clicked with xdotool where the dialog's layout puts them.
#
#   click_through.sh SETUP_EXE RECORD_START_EXE SPLASH_BMP OUT_DIR DIALOG_TESTS_EXE
#
# RECORD_START_EXE stands in for the host program (as quorvantide.exe in the
# install folder) and for the browser (registered as the "file" open command);
# it appends its command line to <itself>.log. Screenshots are kept in OUT_DIR.
# DIALOG_TESTS_EXE holds the SetupDialogProc tests, which need a display and
# run here on this one.
# The test prefix's name (WINEPREFIX) comes from the test environment; this
# test works in a sibling prefix, "<prefix>-display", with a server of its own.
set -euo pipefail
setup_exe=$1 fixture=$2 splash_bmp=$3 out=$4 dialog_tests=$5
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
# Wine settles a session's display driver when the first program of a
# wineserver makes the desktop. The other tests share the main prefix's server
# without a display, so whichever of them came first would leave this test
# with no X windows at all: it runs in a prefix and a server of its own, next
# to the main one, started once this test's display is up.
export WINEPREFIX="$WINEPREFIX-display"
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# Dialog layout in dialog units (x, y, width, height), as in setup/resources.rc.
run_button=(250 150 70 11)
web_button=(250 170 70 11)
exit_button=(250 190 70 11)
notice_box=(5 150 230 50)
picture_spot=(20 20 1 1)
dialog_units=(332 207)

root_unix="$WINEPREFIX/drive_c/vortafen-click"
install_unix="$root_unix/QuorvanTide"
browser_unix="$root_unix/browser/record-start.exe"
install_win='C:\vortafen-click\QuorvanTide'
browser_win='C:\vortafen-click\browser\record-start.exe'
command_key='HKCR\file\shell\open\command'
address='http://brimtoll.example/'

reg() { timeout 60 wine reg "$@" </dev/null 2>/dev/null | tr -d '\r'; }

xvfb_pid=
own_server=
setup_pid=
saved_command=
cleanup() {
  set +e
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null
  reg delete "$command_key" /f >/dev/null
  [ -n "$saved_command" ] && reg import "$(timeout 30 winepath -w "$saved_command" 2>/dev/null)" >/dev/null
  rm -rf "$root_unix"
  [ -n "$own_server" ] && timeout 30 wineserver -k
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# --- A display of our own: the first free number from 91 on.
for n in $(seq 91 160); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1 && break 2
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "no Xvfb display could be started"
read -r screen_width screen_height < <(timeout 5 xdotool getdisplaygeometry)
note "display $DISPLAY, ${screen_width}x${screen_height}"

# The prefix's own server, started on this display (see above).
own_server=1
bash "$(dirname "$0")/../support/wine-start.sh" || fail "could not start Wine in $WINEPREFIX"

# --- The machine before setup: an install folder with a host program, a
# browser registered for "file" addresses, and none of setup's own records.
rm -rf "$root_unix"
mkdir -p "$install_unix" "$(dirname "$browser_unix")"
cp "$fixture" "$install_unix/quorvantide.exe"
cp "$fixture" "$browser_unix"
if reg query "$command_key" >/dev/null; then
  saved_command="$out/saved-command.reg"
  reg export "$command_key" "$(timeout 30 winepath -w "$saved_command" 2>/dev/null)" /y >/dev/null
fi
reg add "$command_key" /ve /d "\"$browser_win\" \"%1\"" /f >/dev/null
reg delete 'HKLM\SOFTWARE\Brimtoll\quorvantide' /f >/dev/null || true
reg delete 'HKLM\Software\Classes\.zun' /f >/dev/null || true
reg delete 'HKLM\Software\Classes\quorvantide.file' /f >/dev/null || true
programs_win=$(reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Programs |
  sed -n 's/^ *Programs *REG_SZ *//p')
[ -n "$programs_win" ] || fail "no Programs folder in the prefix"
group_unix="$(timeout 30 winepath -u "$programs_win" 2>/dev/null)/quorvantide"
rm -rf "$group_unix"

# --- Helpers over the running setup.exe.
window=
wine_pid=
client_x=0 client_y=0 client_w=0 client_h=0

start_setup() {  # start_setup NAME [ARGS...]: setup.exe from the install folder
  local name=$1
  shift
  (cd "$install_unix" && exec timeout 120 wine "$setup_exe" "$@" </dev/null >"$out/$name.log" 2>&1) &
  setup_pid=$!
  # The subshell became timeout; the wine process that runs setup.exe is its
  # child, and its windows carry that process id.
  wine_pid=
  for _ in $(seq 100); do
    wine_pid=$(pgrep -P "$setup_pid" | head -n1 || true)
    [ -n "$wine_pid" ] && break
    sleep 0.1
  done
  [ -n "$wine_pid" ] || fail "$name: setup.exe did not start"
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$wine_pid" | head -n1) ||
    fail "$name: no window of setup.exe appeared"
  sleep 1  # let the dialog paint its controls
}

# Sets client_* from the window's geometry; the client area is found where the
# splash picture begins, which also shows that no caption sits above it.
measure_window() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  note "window $window at $X,$Y size ${WIDTH}x${HEIGHT}"
  timeout 30 import -window root "$out/screen.png"
  local pixels=(8 8 200 20 120 100 40 150) frame found=
  for frame in 0 1 2 3 4; do
    found=$frame
    for ((i = 0; i < ${#pixels[@]}; i += 2)); do
      local px=${pixels[i]} py=${pixels[i + 1]}
      local want got
      want=$(convert "$splash_bmp" -format "%[pixel:p{$px,$py}]" info:)
      got=$(convert "$out/screen.png" -format "%[pixel:p{$((X + frame + px)),$((Y + frame + py))}]" info:)
      [ "$want" = "$got" ] || { found=; break; }
    done
    [ -n "$found" ] && break
  done
  [ -n "$found" ] || fail "the splash picture is not at the top left of the window (no title bar expected)"
  client_x=$((X + found)) client_y=$((Y + found))
  client_w=$((WIDTH - 2 * found)) client_h=$((HEIGHT - 2 * found))
  # Centred on the screen (DS_CENTER), to a pixel of rounding.
  local dx=$((2 * X + WIDTH - screen_width)) dy=$((2 * Y + HEIGHT - screen_height))
  ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) || fail "window not centred: $X,$Y ${WIDTH}x${HEIGHT}"
}

# Screen position of the centre of a control given in dialog units.
centre_of() {
  local x=$1 y=$2 w=$3 h=$4
  echo "$((client_x + (2 * x + w) * client_w / (2 * dialog_units[0])))" \
       "$((client_y + (2 * y + h) * client_h / (2 * dialog_units[1])))"
}

click() {  # click X_DU Y_DU W_DU H_DU
  local sx sy
  read -r sx sy < <(centre_of "$@")
  timeout 5 xdotool mousemove "$sx" "$sy" click 1
  sleep 0.3
}

# Without a window manager the X keyboard focus stays with the root window:
# give it to the dialog, as a window manager would on a click, with the
# pointer resting on the picture (which takes no clicks).
focus_dialog() {
  click "${picture_spot[@]}"
  timeout 5 xdotool windowfocus --sync "$window"
  sleep 0.3
}

# The dialog is still shown: EndDialog takes its window off the screen at once.
setup_running() { timeout 5 xdotool search --onlyvisible --pid "$wine_pid" >/dev/null 2>&1; }

wait_for_lines() {  # wait_for_lines FILE COUNT: up to 20 s
  for _ in $(seq 200); do
    [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

wait_for_exit() {  # wait_for_exit NAME: the exit code of setup.exe
  local code=0
  wait "$setup_pid" || code=$?
  setup_pid=
  [ "$code" -eq 0 ] || fail "$1: setup.exe ended with $code, not 0"
}

# --- First run: look at it, use every button, leave by "exit setup".
note "first run"
start_setup first
measure_window
timeout 30 import -window root -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage "$out/setup-dialog.png"
cp "$out/screen.png" "$out/setup-dialog-screen.png"

# The notice box is drawn over the picture and holds text: dark pixels on
# its light background.
read -r bx by < <(centre_of "${notice_box[@]}")
box_w=$((notice_box[2] * client_w / dialog_units[0] - 30)) box_h=$((notice_box[3] * client_h / dialog_units[1] - 10))
dark=$(convert "$out/screen.png" -crop "${box_w}x${box_h}+$((bx - box_w / 2))+$((by - box_h / 2))" +repage \
  -colorspace Gray -threshold 50% -format '%[fx:int((1-mean)*w*h)]' info:)
light=$(convert "$out/screen.png" -crop "${box_w}x${box_h}+$((bx - box_w / 2))+$((by - box_h / 2))" +repage \
  -colorspace Gray -threshold 50% -format '%[fx:int(mean*w*h)]' info:)
note "notice box: $dark dark and $light light pixels"
((dark > 200 && light > dark)) || fail "the notice box shows no text"

# "run quorvantide" twice: two starts of the host program, found in the
# install folder by its bare name.
host_log="$install_unix/quorvantide.exe.log"
click "${run_button[@]}"
click "${run_button[@]}"
wait_for_lines "$host_log" 2 || fail "two clicks on run quorvantide did not start quorvantide.exe twice"

sleep 0.5
[ "$(cat "$host_log")" = "$(printf 'quorvantide.exe\nquorvantide.exe')" ] ||
  fail "quorvantide.exe was started as: $(cat "$host_log")"

# The web button: the registered command with the address in place of "%1".
click "${web_button[@]}"
wait_for_lines "$browser_unix.log" 1 || fail "the web button started nothing"
sleep 0.5
[ "$(cat "$browser_unix.log")" = "\"$browser_win\" \"$address\"" ] ||
  fail "the browser was started as: $(cat "$browser_unix.log")"
setup_running || fail "the dialog closed after the web button"

click "${exit_button[@]}"
wait_for_exit "exit setup"
note "exit setup: exit code 0"

# --- Second run, with a command line naming another folder, which setup
# ignores; this time by the keyboard. Escape sends IDCANCEL, which the dialog
# ignores; the close command (Alt+F4: WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE)
# ends it with 0. Without the dialog's own WM_CLOSE handling the dialog
# manager would turn WM_CLOSE into IDCANCEL and the dialog would stay.
note "second run"
start_setup second 'C:\windows' /elsewhere
measure_window
focus_dialog
# Escape only means something once keys are known to arrive: Wine on this
# display has been seen to lose the first key a program gets. Space presses
# the focused button, "run quorvantide", which leaves a mark we can count;
# it is sent until one arrives.
starts=$(wc -l <"$host_log")
for _ in 1 2 3; do
  timeout 5 xdotool key space
  for _ in $(seq 30); do
    [ "$(wc -l <"$host_log")" -gt "$starts" ] && break 2
    sleep 0.1
  done
done
[ "$(wc -l <"$host_log")" -gt "$starts" ] || fail "keys do not reach the dialog"
sleep 0.5
starts=$(wc -l <"$host_log")
timeout 5 xdotool key Escape
sleep 1
setup_running || fail "Escape closed the dialog"
# The dialog still answers keys after Escape, so the Escape was delivered to
# a dialog that kept it, not lost.
timeout 5 xdotool key space
wait_for_lines "$host_log" $((starts + 1)) || fail "the dialog stopped answering after Escape"
timeout 5 xdotool key alt+F4
wait_for_exit "close command"
note "Escape ignored; close command: exit code 0"

# --- The dialog procedure driven with messages, on this display.
timeout 120 wine "$dialog_tests" --gtest_filter='SetupDialogProc.*' </dev/null >"$out/dialog-tests.log" 2>&1 ||
  { cat "$out/dialog-tests.log"; fail "SetupDialogProc tests"; }
grep -q 'PASSED.* 2 tests' "$out/dialog-tests.log" || { cat "$out/dialog-tests.log"; fail "SetupDialogProc tests did not run"; }
note "SetupDialogProc tests passed"

# --- What setup left on the machine.
stored=$(reg query 'HKLM\SOFTWARE\Brimtoll\quorvantide' /ve | sed -n 's/^ *(Default) *REG_SZ *//p')
[ "$stored" = "$install_win" ] || fail "install location key holds '$stored', not '$install_win'"
zun=$(reg query 'HKLM\Software\Classes\.zun' /ve | sed -n 's/^ *(Default) *REG_SZ *//p')
[ "$zun" = "quorvantide.file" ] || fail ".zun is registered as '$zun'"
for link in quorvantide plugins movies help; do
  [ -s "$group_unix/$link.lnk" ] || fail "no Start-menu shortcut $link.lnk"
done
note "registry and Start menu as expected"
