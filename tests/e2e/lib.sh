# Shared by the end-to-end scripts: the program started in a clean
# environment, checks, screenshots, and a cleanup that stops everything that
# was started. The X server, trayer and the bounded wait are scripts/lib.sh's.
#
# Usage from a test script:
#   . "$(dirname "$0")/lib.sh"
#   e2e_init "$@"          # APP XPROBE DIRWATCH [extra args stay in E2E_ARGS]
#   start_x; start_tray; start_app
# Exit status 77 means "skipped" (a tool is missing).

set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# Polls run every 0.1 s up to this many seconds; waiting is never a check
# on its own.
E2E_WAIT=${E2E_WAIT:-15}
# The screen start_xvfb makes.
SCREEN_W=1024
SCREEN_H=768
ABOUT_TITLE="O programie"
HOME_PAGE="https://tarmolin.example.com/"

APP_PID=""
APP_STATUS=""
WORK=""

note() { printf '# %3ds %s\n' "$SECONDS" "$*" >&2; }
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  "$@" || fail "$what"
  note "ok: $what"
}

e2e_need() {
  local missing=() t
  for t in "$@"; do command -v "$t" >/dev/null 2>&1 || missing+=("$t"); done
  if ((${#missing[@]})); then
    echo "SKIP: missing tools: ${missing[*]}" >&2
    exit 77
  fi
}

# The sanitizer build names a report folder in ASAN_OPTIONS and
# UBSAN_OPTIONS (log_path). A program run as another user cannot write
# there: sanitizer_reports_in DIR sends the reports of programs started from
# now on to DIR (which that user must be able to write), and the cleanup
# moves them to the build's report folder and fails the test.
SANITIZER_DIR=""
SANITIZER_REPORTS=""
sanitizer_reports_in() {
  local opts="${ASAN_OPTIONS:-} ${UBSAN_OPTIONS:-}" re='log_path=([^: ]*)/[^/: ]*'
  [[ $opts =~ $re ]] || return 0
  SANITIZER_REPORTS=${BASH_REMATCH[1]}
  SANITIZER_DIR=$1
  mkdir -p "$SANITIZER_DIR"
  export ASAN_OPTIONS=${ASAN_OPTIONS//log_path=$SANITIZER_REPORTS\//log_path=$SANITIZER_DIR/}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS//log_path=$SANITIZER_REPORTS\//log_path=$SANITIZER_DIR/}
  # LeakSanitizer's suppressions, where that user can read them.
  re='(^|:)suppressions=([^:]+)'
  if [[ ${LSAN_OPTIONS:-} =~ $re ]]; then
    cp "${BASH_REMATCH[2]}" "$SANITIZER_DIR/leak-suppressions"
    export LSAN_OPTIONS=${LSAN_OPTIONS//${BASH_REMATCH[2]}/$SANITIZER_DIR/leak-suppressions}
  fi
}
# collect_sanitizer_reports: after everything has stopped; false when any.
collect_sanitizer_reports() {
  [[ -n $SANITIZER_DIR ]] || return 0
  local reports=()
  mapfile -t reports < <(find "$SANITIZER_DIR" -maxdepth 1 -type f \( -name 'asan.*' -o -name 'ubsan.*' \))
  ((${#reports[@]})) || return 0
  cp "${reports[@]}" "$SANITIZER_REPORTS/"
  cat "${reports[@]}" >&2
  echo "FAIL: sanitizer reports from programs run as another user (above)" >&2
  return 1
}

e2e_cleanup() {
  local status=$?
  trap - ERR
  set +e
  stop_started
  collect_sanitizer_reports || status=1
  if [[ -n $WORK && -d $WORK ]]; then
    if ((status != 0)); then
      if [[ -s $WORK/app.log ]]; then
        echo "--- program output ---" >&2
        cat "$WORK/app.log" >&2
      fi
      echo "# files kept in $WORK" >&2
    else
      rm -rf "$WORK"
    fi
  fi
  exit "$status"
}

# need_faketime: sets FAKETIME_LIB, the library that moves a program's
# clock (libfaketime); skips the test without it.
need_faketime() {
  local f
  FAKETIME_LIB=""
  for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    if [[ -e $f ]]; then FAKETIME_LIB=$f; break; fi
  done
  [[ -n $FAKETIME_LIB ]] || { echo "SKIP: libfaketime not installed (package libfaketime)" >&2; exit 77; }
}

# start_app_on_clock [VAR=VALUE...]: the program under libfaketime with
# its clock at +0 in $CLOCK; the offset is read again at every clock call,
# so writing the file moves the program's clock at once (step_clock).
start_app_on_clock() {
  CLOCK=$WORK/clock
  step_clock "+0"
  start_app "LD_PRELOAD=$FAKETIME_LIB" "FAKETIME_TIMESTAMP_FILE=$CLOCK" FAKETIME_NO_CACHE=1 "$@"
}
step_clock() { printf '%s\n' "$1" >"$CLOCK"; }
# still_clock FILE: a clock that stands still at its start, in FILE (for
# FAKETIME_TIMESTAMP_FILE); clock_at_minute N moves it to N minutes after.
# A test that reads slowly then never sees real time add a tick.
still_clock() {
  CLOCK=$1
  CLOCK_BASE=$(date +%s)
  clock_at_minute 0
}
clock_at_minute() { date -d "@$((CLOCK_BASE + $1 * 60))" '+%Y-%m-%d %H:%M:%S' >"$CLOCK"; }

# e2e_init APP XPROBE DIRWATCH [ARGS...]
e2e_init() {
  (($# >= 3)) || {
    echo "usage: $0 TARMOLIN XPROBE DIRWATCH [ARGS...]" >&2
    exit 2
  }
  APP=$1
  XPROBE=$2
  DIRWATCH=$3
  shift 3
  E2E_ARGS=("$@")
  [[ -x $APP ]] || fail "program not found: $APP"
  [[ -x $XPROBE && -x $DIRWATCH ]] || fail "test helpers not built"
  e2e_need Xvfb trayer xdotool xwininfo xprop import convert
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarmolin-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  # A command failing outside a check still says where.
  set -E
  trap 'echo "FAIL: \"$BASH_COMMAND\" failed (status $?) at ${BASH_SOURCE[0]##*/}:$LINENO" >&2' ERR
  mkdir -p "$WORK/run" "$WORK/tmp" "$WORK/bin" "$WORK/config"
  chmod 700 "$WORK/run" "$WORK/tmp"
  # Every test gets a stub URL opener, so no real browser is ever started.
  URL_LOG=$WORK/opened-urls.log
  cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$URL_LOG"
EOF
  chmod +x "$WORK/bin/xdg-open"
}

# await DESCRIPTION SECONDS COMMAND...: wait_for, and a timeout fails the
# test.
await() {
  wait_for "$2" "${@:3}" || fail "timed out after ${2}s waiting for: $1"
}

# stays_false SECONDS COMMAND...: succeeds if the command never succeeds in
# that time; for things that must not happen, such as a window opening.
stays_false() { not wait_for "$@"; }

start_x() {
  # shellcheck disable=SC2086 # extra server arguments, split
  start_xvfb "$WORK" ${E2E_XVFB_ARGS:-} || fail "Xvfb did not start"
  note "display $DISPLAY"
}

tray_owned() { "$XPROBE" owner _NET_SYSTEM_TRAY_S0 >/dev/null; }

# start_tray: trayer, ready before the program starts, so that a test sees
# the program dock, not trayer start.
start_tray() {
  start_trayer "$WORK/trayer.log" || fail "trayer did not start"
  await "trayer to own the tray selection" "$E2E_WAIT" tray_owned
}

# app_env [-u VAR | VAR=VALUE]...: the environment the program runs in, as
# an "env" command in APP_ENV. No session bus (a socket that does not exist,
# which also keeps libdbus from autolaunching a bus on the X server), so Qt
# takes the XEmbed tray; a private runtime folder; no desktop, so URLs go to
# xdg-open on the PATH. The arguments remove or override variables.
app_env() {
  local unset=() set=()
  while (($#)); do
    if [[ $1 == -u ]]; then unset+=(-u "$2"); shift 2; else set+=("$1"); shift; fi
  done
  APP_ENV=(env -u BROWSER -u DEFAULT_BROWSER -u XDG_CURRENT_DESKTOP
    -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
    -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI
    -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME "${unset[@]}"
    "DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus"
    "XDG_RUNTIME_DIR=$WORK/run" "TMPDIR=$WORK/tmp"
    "XDG_CONFIG_HOME=$WORK/config" "PATH=$WORK/bin:$PATH"
    "QT_QPA_PLATFORM=xcb" "QT_LOGGING_RULES=qt.qpa.tray*=true"
    "LANG=C.UTF-8" "${set[@]}")
  # A variable both removed and set stays removed.
  local i
  for ((i = 0; i < ${#unset[@]}; i += 2)); do
    local k
    for k in "${!APP_ENV[@]}"; do
      [[ ${APP_ENV[k]} == "${unset[i + 1]}="* ]] && unset 'APP_ENV[k]'
    done
  done
  APP_ENV=("${APP_ENV[@]}")
}

# start_app [-u VAR | VAR=VALUE]...: starts the program in the background.
start_app() {
  app_env "$@"
  "${APP_ENV[@]}" "$APP" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  STARTED_PIDS+=("$APP_PID")
  note "program pid $APP_PID"
}

app_running() { alive "$APP_PID"; }

# wait_app_exit: waits (bounded) for the program to end; sets APP_STATUS.
wait_app_exit() {
  await "the program to end" "$E2E_WAIT" not app_running
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  forget_pid "$APP_PID"
}

# app_ends WHAT COMMAND...: after a close: COMMAND comes true (WHAT: the
# icon leaving the tray, the item the watcher), then the program ends with
# status 0.
app_ends() {
  await "$1" "$E2E_WAIT" "${@:2}"
  wait_app_exit
  check "the program ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" -eq 0
}

is_docked() { [[ -n $(docked_icon) ]]; }
is_undocked() { [[ -z $(docked_icon) ]]; }

# geometry WINDOW: sets GX GY (absolute) and GW GH.
geometry() {
  local info
  info=$(xwininfo -id "$1") || return 1
  GX=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  GY=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  GW=$(awk -F: '/Width:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  GH=$(awk -F: '/Height:/ {gsub(/ /, "", $2); print $2}' <<<"$info")
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_override_redirect() { xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'; }
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //'; }

# The program's visible top-level windows, by kind.
visible_toplevels() {
  xdotool search --maxdepth 1 --onlyvisible --class '^tarmolin$' 2>/dev/null || true
}
about_windows() {
  xdotool search --maxdepth 1 --onlyvisible --name "^${ABOUT_TITLE}\$" 2>/dev/null || true
}
about_count() { about_windows | grep -c . || true; }
about_open() { [[ $(about_count) -ge 1 ]]; }
about_closed() { [[ $(about_count) -eq 0 ]]; }
# Qt marks its menu window only as override-redirect, with the plain
# "normal" type; a tooltip says it is one.
popup_menus() {
  local w
  for w in $(visible_toplevels); do
    is_override_redirect "$w" && [[ $(window_type "$w") != *TOOLTIP* ]] && echo "$w"
  done
  return 0
}
# the_menu: the one open menu: sets MENU, and ITEM_X and ITEM_Y[] (the
# absolute centres of its lines of text) from a screenshot.
the_menu() {
  local ms bands
  ms=$(popup_menus)
  [[ $(grep -c . <<<"$ms") -eq 1 ]] || fail "expected one open menu, found: ${ms:-none}"
  MENU=$ms
  snapshot "$MENU" "$WORK/menu.png"
  mapfile -t bands < <(text_bands "$WORK/menu.png")
  ((${#bands[@]} == 2)) || fail "the menu shows ${#bands[@]} lines of text, not 2"
  ITEM_Y=($((GY + bands[0])) $((GY + bands[1])))
  ITEM_X=$((GX + GW / 3))
}
menu_open() { [[ -n $(popup_menus) ]]; }
menu_closed() { [[ -z $(popup_menus) ]]; }
# open_menu: a real right click on the docked icon and the one menu it
# opens; sets what the_menu sets.
open_menu() {
  icon_click 3
  await "the menu to open" "$E2E_WAIT" menu_open
  the_menu
}
# Anything the user would see besides a tooltip.
opened_windows() {
  local w
  for w in $(visible_toplevels); do
    [[ $(window_type "$w") == *TOOLTIP* ]] || echo "$w"
  done
  return 0
}
nothing_open() { [[ -z $(opened_windows) ]]; }
something_open() { [[ -n $(opened_windows) ]]; }

# snapshot WINDOW OUT.png: the window as it shows on the screen.
snapshot() {
  geometry "$1"
  import -window root "$WORK/root.png"
  convert "$WORK/root.png" -crop "${GW}x${GH}+${GX}+${GY}" +repage "$2"
}

# pixel_stats IMAGE [X0 X1]: counts pixel kinds in the columns X0..X1-1
# (default all) and prints "total= silver= light= green= magenta= red= dark=".
# "silver" is the icon palette's light grey (#C0C0C0) give or take a little
# smoothing; "light" is near white.
pixel_stats() {
  convert "$1" -depth 8 txt:- | awk -v x0="${2:-0}" -v x1="${3:-1000000}" '
    NR > 1 {
      split($1, xy, /[,:]/); x = xy[1] + 0
      if (x < x0 || x >= x1) next
      s = $2; gsub(/[()]/, "", s); split(s, c, ","); r = c[1]; g = c[2]; b = c[3]
      hi = r; if (g > hi) hi = g; if (b > hi) hi = b
      lo = r; if (g < lo) lo = g; if (b < lo) lo = b
      lum = (299 * r + 587 * g + 114 * b) / 1000
      total++
      if (r > 176 && r < 208 && g > 176 && g < 208 && b > 176 && b < 208 && hi - lo < 16) silver++
      if (hi - lo < 24 && lum >= 235) light++
      if (g > r + 48 && g > b + 48) green++
      if (r > g + 48 && b > g + 48) magenta++
      if (r > g + 48 && r > b + 48) red++
      if (lum < 110) dark++
    }
    END { printf "total=%d silver=%d light=%d green=%d magenta=%d red=%d dark=%d\n",
                 total, silver, light, green, magenta, red, dark }'
}
# stat_of "STATS" NAME: one number out of pixel_stats output.
stat_of() { sed -n "s/.*\\b$2=\\([0-9]*\\).*/\\1/p" <<<"$1"; }

# icon_reading SHOT.png [GEOMETRY]: what the counter reader ($READCOUNT)
# makes of the tray icon in a screenshot, within GEOMETRY (WxH+X+Y) of it:
# the box of the icon's light grey (#C0C0C0, exactly) is cut out whole, so
# that every blend a host's scaling made of the picture is in it. Sets
# READING ("size=WxH colours=... text=..."); fails without that grey.
icon_reading() {
  local box
  convert "$1" ${2:+-crop "$2"} +repage "$WORK/reading.png"
  box=$(convert "$WORK/reading.png" -depth 8 txt:- | awk '
    NR > 1 && toupper($3) == "#C0C0C0" {
      split($1, xy, /[,:]/); x = xy[1] + 0; y = xy[2] + 0
      if (!n++) { x0 = x1 = x; y0 = y1 = y }
      if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y }
    END { if (n) printf "%dx%d+%d+%d\n", x1 - x0 + 1, y1 - y0 + 1, x0, y0 }')
  [[ -n $box ]] || return 1
  convert "$WORK/reading.png" -crop "$box" +repage ppm:"$WORK/reading.ppm"
  READING=$("$READCOUNT" "$WORK/reading.ppm")
}


# text_bands IMAGE: the vertical centre of each separate horizontal band
# holding dark pixels (the lines of text in a menu or tooltip), one a line.
text_bands() {
  convert "$1" -depth 8 txt:- | awk '
    NR > 1 {
      split($1, xy, /[,:]/); y = xy[2] + 0
      s = $2; gsub(/[()]/, "", s); split(s, c, ",")
      if ((299 * c[1] + 587 * c[2] + 114 * c[3]) / 1000 < 110) ink[y] = 1
      if (y > maxy) maxy = y
    }
    END {
      for (y = 0; y <= maxy + 1; y++) {
        if (ink[y] && !prev) top = y
        if (!ink[y] && prev) print int((top + y - 1) / 2)
        prev = ink[y]
      }
    }'
}

# Mouse gestures on a point. Each waits first so that separate gestures are
# never merged into a double-click (400 ms): a rule of time, not an event
# to wait for.
pace() { sleep 0.6; }
pointer_at() { [[ $(xdotool getmouselocation --shell | head -2 | tr '\n' ' ') == "X=$1 Y=$2 " ]]; }
# (mousemove --sync would hang when the pointer is already there)
move_to() {
  xdotool mousemove "$1" "$2"
  await "the pointer to reach $1,$2" "$E2E_WAIT" pointer_at "$1" "$2"
}
icon_centre() {
  local icon
  icon=$(docked_icon)
  [[ -n $icon ]] || fail "the icon is not docked"
  geometry "$icon"
  CX=$((GX + GW / 2))
  CY=$((GY + GH / 2))
}
icon_click() {  # icon_click BUTTON
  pace
  icon_centre
  move_to "$CX" "$CY"
  xdotool click "$1"
}
icon_double_click() {
  pace
  icon_centre
  move_to "$CX" "$CY"
  xdotool click --repeat 2 --delay 100 1
}
click_at() {  # click_at X Y
  pace
  move_to "$1" "$2"
  xdotool click 1
}
# key_to WINDOW KEY: a real key press (XTEST) with the window focused.
# A desktop's window manager may keep the focus on a frame of its own, so
# the key goes anyway once the wait is over; without the focus on the
# window the test's own check of the key's effect fails.
focused_on() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
key_to() {
  pace
  xdotool windowfocus "$1" 2>/dev/null || true
  wait_for 2 focused_on "$1" || note "the focus stayed off window $1"
  xdotool key "$2"
}

urls_logged() {
  if [[ -f $URL_LOG ]]; then grep -c . "$URL_LOG" || true; else echo 0; fi
}

# start_dirwatch FOLDER NAME: logs the folder's file events to $WORK/NAME.events.
start_dirwatch() {
  "$DIRWATCH" "$1" >"$WORK/$2.events" 2>&1 &
  STARTED_PIDS+=($!)
  await "the watch on $1" "$E2E_WAIT" grep -qs READY "$WORK/$2.events"
}

# The first icon is ready when the docked icon shows the count in green.
# icon_stats: pixel_stats of the docked icon now (saves $WORK/icon.png).
icon_stats() {
  local icon
  icon=$(docked_icon)
  [[ -n $icon ]] || return 1
  snapshot "$icon" "$WORK/icon.png"
  ICON_STATS=$(pixel_stats "$WORK/icon.png")
}
icon_shows_green() {
  icon_stats || return 1
  (($(stat_of "$ICON_STATS" green) > 20))
}

# check_first_icon IMAGE: the first icon shows "<1" in dark green (#008000)
# on light grey (#C0C0C0), and no other digit colour.
check_first_icon() {
  local stats width right left
  stats=$(pixel_stats "$1")
  width=$(identify -format %w "$1")
  note "icon ${width}px wide: $stats"
  check "the icon has a light grey background" test "$(stat_of "$stats" silver)" -gt 200
  check "the count is dark green" test "$(stat_of "$stats" green)" -gt 20
  check "no digit is magenta or red" \
    test "$(($(stat_of "$stats" magenta) + $(stat_of "$stats" red)))" -eq 0
  # "<1" runs across the whole icon; a lone digit stays in the left half.
  right=$(pixel_stats "$1" $((width * 2 / 3)) "$width")
  check "the count reaches the right third (two characters: <1)" \
    test "$(stat_of "$right" green)" -gt 0
  left=$(pixel_stats "$1" 0 $((width / 3)))
  check "the count starts in the left third" test "$(stat_of "$left" green)" -gt 0
}

# Standard start: X, tray, program, docked, first count drawn.
start_docked() {
  start_x
  start_tray
  start_app "$@"
  await "the icon to dock in trayer's panel" "$E2E_WAIT" is_docked
  await "the first count to be drawn in the icon" "$E2E_WAIT" icon_shows_green
}
