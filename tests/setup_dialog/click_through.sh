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
# Every step waits for what it needs to see, up to a limit that
# VORTAFEN_TIME_FACTOR stretches on a slow machine (tests/support/time-factor.sh).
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

source "$(dirname "$0")/../support/time-factor.sh"
time_factor_line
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

reg() { scaled_timeout 60 wine reg "$@" </dev/null 2>/dev/null | tr -d '\r'; }

xvfb_pid=
own_server=
setup_pid=
saved_command=
cleanup() {
  set +e
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null
  reg delete "$command_key" /f >/dev/null
  [ -n "$saved_command" ] && reg import "$(scaled_timeout 30 winepath -w "$saved_command" 2>/dev/null)" >/dev/null
  rm -rf "$root_unix"
  [ -n "$own_server" ] && scaled_timeout 30 wineserver -k
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# --- A display of our own: the first free number from 91 on. An Xvfb that
# ends at once lost the number to another one started meanwhile.
xvfb_gone() { ! kill -0 "$xvfb_pid" 2>/dev/null; }
display_up_or_xvfb_gone() { scaled_timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1 || xvfb_gone; }
for n in $(seq 91 160); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  # -r: no autorepeat, which a stalled xdotool on a busy machine would set
  # off between a key's press and its release.
  Xvfb ":$n" -r -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  wait_until 10 display_up_or_xvfb_gone && ! xvfb_gone && break
  kill "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "no Xvfb display could be started"
read -r screen_width screen_height < <(scaled_timeout 5 xdotool getdisplaygeometry)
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
  reg export "$command_key" "$(scaled_timeout 30 winepath -w "$saved_command" 2>/dev/null)" /y >/dev/null
fi
reg add "$command_key" /ve /d "\"$browser_win\" \"%1\"" /f >/dev/null
reg delete 'HKLM\SOFTWARE\Brimtoll\quorvantide' /f >/dev/null || true
reg delete 'HKLM\Software\Classes\.zun' /f >/dev/null || true
reg delete 'HKLM\Software\Classes\quorvantide.file' /f >/dev/null || true
programs_win=$(reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Programs |
  sed -n 's/^ *Programs *REG_SZ *//p')
[ -n "$programs_win" ] || fail "no Programs folder in the prefix"
group_unix="$(scaled_timeout 30 winepath -u "$programs_win" 2>/dev/null)/quorvantide"
rm -rf "$group_unix"

# --- Helpers over the running setup.exe.
window=
wine_pid=
client_x=0 client_y=0 client_w=0 client_h=0
why= window_at= notice_pixels=

# The splash picture's pixels that find the client area, and their colours
# as ImageMagick names them: one "%[pixel:]" per spot, each ending in ";".
splash_spots=(8 8 200 20 120 100 40 150)
pixel_format() {  # pixel_format X Y: the spots' format, shifted by X, Y
  local i format=
  for ((i = 0; i < ${#splash_spots[@]}; i += 2)); do
    format+="%[pixel:p{$(($1 + splash_spots[i])),$(($2 + splash_spots[i + 1]))}];"
  done
  echo "$format"
}
splash_colours=$(convert "$splash_bmp" -format "$(pixel_format 0 0)" info:)

start_setup() {  # start_setup NAME [ARGS...]: setup.exe from the install folder
  local name=$1
  shift
  (cd "$install_unix" && exec timeout "$(scaled 120)" wine "$setup_exe" "$@" </dev/null >"$out/$name.log" 2>&1) &
  setup_pid=$!
  # The subshell became timeout; the wine process that runs setup.exe is its
  # child, and its windows carry that process id.
  wine_pid=
  wait_until 10 found_wine_pid || fail "$name: setup.exe did not start"
  # Searched again until found, not with --sync: a window of Wine's that
  # closes while xdotool looks at it ends that search with BadWindow.
  window=
  wait_until 60 found_setup_window || fail "$name: no window of setup.exe appeared"
  # The window is mapped before the dialog has drawn itself; only a dialog
  # that draws is taking messages, and the screenshot must show it whole.
  wait_until 30 dialog_drawn || fail "$name: $why"
  note "window $window at $window_at; notice box: $notice_pixels"
}
found_wine_pid() { wine_pid=$(pgrep -P "$setup_pid" | head -n1 || true); [ -n "$wine_pid" ]; }
found_setup_window() {
  window=$(scaled_timeout 10 xdotool search --onlyvisible --pid "$wine_pid" 2>/dev/null | head -n1 || true)
  [ -n "$window" ]
}

# Pixel rectangle (WxH+X+Y) of a control given in dialog units, less INSET
# pixels on each side and VINSET above and below.
inner_rect() {  # inner_rect X Y W H INSET VINSET
  local x=$1 y=$2 w=$3 h=$4 inset=$5 vinset=$6
  local left=$((client_x + x * client_w / dialog_units[0] + inset))
  local top=$((client_y + y * client_h / dialog_units[1] + vinset))
  echo "$((w * client_w / dialog_units[0] - 2 * inset))x$((h * client_h / dialog_units[1] - 2 * vinset))+$left+$top"
}

# Takes a screenshot and looks at the dialog in it. Sets client_* from the
# window's geometry: the client area begins where the splash picture does,
# which also shows that no caption sits above it. True when the dialog is
# centred and drawn whole: its picture, text in the notice box and the three
# buttons; otherwise "why" says what is not there (yet).
dialog_drawn() {
  local X Y WIDTH HEIGHT SCREEN WINDOW geometry
  geometry=$(scaled_timeout 5 xdotool getwindowgeometry --shell "$window") || { why="the window has no geometry"; return 1; }
  eval "$geometry"
  window_at="$X,$Y size ${WIDTH}x${HEIGHT}"
  scaled_timeout 30 import -window root "$out/screen.png" || { why="no screenshot could be taken"; return 1; }
  # The picture's spots with a frame of 0 to 4 pixels around the client area.
  local format= frame found=
  for frame in 0 1 2 3 4; do format+="$(pixel_format $((X + frame)) $((Y + frame)))|"; done
  local seen
  IFS='|' read -ra seen < <(convert "$out/screen.png" -format "$format" info:; echo)
  for frame in 0 1 2 3 4; do
    [ "${seen[frame]-}" = "$splash_colours" ] && { found=$frame; break; }
  done
  [ -n "$found" ] ||
    { why="the splash picture is not at the top left of the window (no title bar expected)"; return 1; }
  client_x=$((X + found)) client_y=$((Y + found))
  client_w=$((WIDTH - 2 * found)) client_h=$((HEIGHT - 2 * found))
  # Centred on the screen (DS_CENTER), to a pixel of rounding.
  local dx=$((2 * X + WIDTH - screen_width)) dy=$((2 * Y + HEIGHT - screen_height))
  ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) || { why="window not centred: $window_at"; return 1; }

  # Light and dark pixels in the notice box and in each button: the box is
  # light with dark text, and so is a drawn button, where the picture
  # beneath it is dark and the dialog's background beside it has no text.
  local controls=(notice_box run_button web_button exit_button) counts=() crops=() rect light dark
  for rect in "$(inner_rect "${notice_box[@]}" 15 5)" "$(inner_rect "${run_button[@]}" 4 3)" \
              "$(inner_rect "${web_button[@]}" 4 3)" "$(inner_rect "${exit_button[@]}" 4 3)"; do
    crops+=('(' +clone -crop "$rect" +repage -format '%[fx:int(mean*w*h)] %[fx:int((1-mean)*w*h)]\n'
      -write info:- +delete ')')
  done
  mapfile -t counts < <(convert "$out/screen.png" -colorspace Gray -threshold 50% "${crops[@]}" null:)
  read -r light dark <<<"${counts[0]-0 0}"
  notice_pixels="$dark dark and $light light pixels"
  ((dark > 200 && light > dark)) || { why="the notice box shows no text ($notice_pixels)"; return 1; }
  local i
  for i in 1 2 3; do
    read -r light dark <<<"${counts[i]-0 0}"
    ((dark >= 30 && light >= 3 * dark)) ||
      { why="the button ${controls[i]} is not drawn ($dark dark and $light light pixels)"; return 1; }
  done
}

# Screen position of the centre of a control given in dialog units.
centre_of() {
  local x=$1 y=$2 w=$3 h=$4
  echo "$((client_x + (2 * x + w) * client_w / (2 * dialog_units[0])))" \
       "$((client_y + (2 * y + h) * client_h / (2 * dialog_units[1])))"
}

# A click where a control is; what it does is waited for by the caller.
click() {  # click X_DU Y_DU W_DU H_DU
  local sx sy
  read -r sx sy < <(centre_of "$@")
  scaled_timeout 5 xdotool mousemove "$sx" "$sy" click 1
}

# Without a window manager the X keyboard focus stays with the root window:
# give it to the dialog, as a window manager would on a click, with the
# pointer resting on the picture (which takes no clicks).
focus_dialog() {
  click "${picture_spot[@]}"
  scaled_timeout 5 xdotool windowfocus --sync "$window"
}

# The dialog is still shown: EndDialog takes its window off the screen at once.
setup_running() { scaled_timeout 5 xdotool search --onlyvisible --pid "$wine_pid" >/dev/null 2>&1; }

has_lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
wait_for_lines() { wait_until 20 has_lines "$@"; }  # wait_for_lines FILE COUNT

wait_for_exit() {  # wait_for_exit NAME: the exit code of setup.exe
  local code=0
  wait "$setup_pid" || code=$?
  setup_pid=
  [ "$code" -eq 0 ] || fail "$1: setup.exe ended with $code, not 0"
}

# --- First run: look at it, use every button, leave by "exit setup".
note "first run"
start_setup first
# The screenshot in which the dialog was seen whole, and its client area.
cp "$out/screen.png" "$out/setup-dialog-screen.png"
convert "$out/screen.png" -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage "$out/setup-dialog.png"

# "run quorvantide" twice: two starts of the host program, found in the
# install folder by its bare name.
host_log="$install_unix/quorvantide.exe.log"
click "${run_button[@]}"
wait_for_lines "$host_log" 1 || fail "a click on run quorvantide did not start quorvantide.exe"
click "${run_button[@]}"
wait_for_lines "$host_log" 2 || fail "two clicks on run quorvantide did not start quorvantide.exe twice"

# The web button: the registered command with the address in place of "%1".
click "${web_button[@]}"
wait_for_lines "$browser_unix.log" 1 || fail "the web button started nothing"
[ "$(cat "$browser_unix.log")" = "\"$browser_win\" \"$address\"" ] ||
  fail "the browser was started as: $(cat "$browser_unix.log")"
# The dialog handles clicks in order, so both clicks on "run quorvantide" had
# made their starts before the browser was started, and a third start from
# them would have had as long to write its line as the browser had.
[ "$(cat "$host_log")" = "$(printf 'quorvantide.exe\nquorvantide.exe')" ] ||
  fail "quorvantide.exe was started as: $(cat "$host_log")"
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
focus_dialog
# Escape only means something once keys are known to arrive: Wine on this
# display has been seen to lose the first key a program gets. Space presses
# the focused button, "run quorvantide", which leaves a mark we can count;
# it is sent again only when the last one has had long enough to leave it,
# so that a slow key is not taken for a lost one.
starts=$(wc -l <"$host_log")
for _ in 1 2 3 4; do
  scaled_timeout 5 xdotool key space
  wait_until 5 has_lines "$host_log" $((starts + 1)) && break
done
has_lines "$host_log" $((starts + 1)) || fail "keys do not reach the dialog"
starts=$(wc -l <"$host_log")
# Escape, then a space: keys are handled in order, so once the space has
# started the program, the Escape came first and was kept by a dialog that
# still answers keys, not lost.
scaled_timeout 5 xdotool key Escape
scaled_timeout 5 xdotool key space
if ! wait_for_lines "$host_log" $((starts + 1)); then
  setup_running || fail "Escape closed the dialog"
  fail "the dialog stopped answering after Escape"
fi
setup_running || fail "Escape closed the dialog"
scaled_timeout 5 xdotool key alt+F4
wait_for_exit "close command"
note "Escape ignored; close command: exit code 0"

# --- The dialog procedure driven with messages, on this display.
scaled_timeout 120 wine "$dialog_tests" --gtest_filter='SetupDialogProc.*' </dev/null >"$out/dialog-tests.log" 2>&1 ||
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
