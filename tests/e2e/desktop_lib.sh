# Real desktops started for a test on its own session bus (sni_own_bus),
# sourced after lib.sh and sni_lib.sh:
#   start_gnome_shell   GNOME Shell on X11 with the AppIndicator extension
#                       (the shell can be started again: start_shell)
#   start_panel DESK    Plasma (plasma) or lxqt-panel (lxqt), with openbox;
#                       returns with the panel on the screen (PANEL_WIN)
# GNOME_SETTINGS holds more "SCHEMA KEY VALUE" lines for the shell's
# settings, set before it starts.

# The window managers (mutter, openbox) put the program's windows in
# frames of their own.
visible_toplevels() {
  xdotool search --maxdepth 3 --onlyvisible --class '^tarmolin$' 2>/dev/null || true
}
about_windows() {
  xdotool search --maxdepth 3 --onlyvisible --name "^${ABOUT_TITLE}\$" 2>/dev/null || true
}

start_gnome_shell() {
  e2e_need gnome-shell gsettings dbus-daemon
  EXTENSION=ubuntu-appindicators@ubuntu.com
  [[ -d /usr/share/gnome-shell/extensions/$EXTENSION ]] || {
    echo "SKIP: no AppIndicator extension (package gnome-shell-extension-appindicator)" >&2
    exit 77
  }
  # The shell composites with OpenGL (llvmpipe here): the X server needs GLX.
  E2E_XVFB_ARGS="+extension GLX" start_x

  # GNOME Shell wants a system bus too: a private one. Its settings (in a
  # key file, so no settings service runs with the wrong folders), caches
  # and runtime files stay in the test's folder.
  dbus-daemon --session --nofork --print-address=3 3>"$WORK/system-bus" >/dev/null 2>&1 &
  STARTED_PIDS+=($!)
  await "a private system bus" "$E2E_WAIT" test -s "$WORK/system-bus"
  mkdir -p "$WORK/shell/run" "$WORK/shell/config" "$WORK/shell/data" "$WORK/shell/cache"
  chmod 700 "$WORK/shell/run"
  SHELL_ENV=(env -u WAYLAND_DISPLAY "XDG_RUNTIME_DIR=$WORK/shell/run"
    "XDG_CONFIG_HOME=$WORK/shell/config" "XDG_DATA_HOME=$WORK/shell/data"
    "XDG_CACHE_HOME=$WORK/shell/cache" "XDG_CURRENT_DESKTOP=GNOME" "XDG_SESSION_TYPE=x11"
    "DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$WORK/system-bus")"
    "GSETTINGS_BACKEND=keyfile")
  "${SHELL_ENV[@]}" gsettings set org.gnome.shell enabled-extensions "['$EXTENSION']"
  "${SHELL_ENV[@]}" gsettings set org.gnome.shell welcome-dialog-last-shown-version 999
  # The shell run as root posts a banner at each start ("Running a session as
  # a privileged user should be avoided ..."), under the bar where the menu is
  # looked for; notifications still reach the message list.
  "${SHELL_ENV[@]}" gsettings set org.gnome.desktop.notifications show-banners false

  # (GNOME Shell 43 on Xvfb ends with SIGSEGV when it is stopped; bash reports it.)
  shell_host_up() { watcher_up && grep -q true <(watcher_get IsStatusNotifierHostRegistered 2>/dev/null); }
  # The top bar is black outside the overview (which the shell opens at
  # start); Escape leaves the overview.
  bar_black() {
    import -window root -crop 1x1+300+4 +repage "$WORK/px.png" 2>/dev/null &&
      [[ $(convert "$WORK/px.png" -depth 8 txt:- | tail -n1) == *"#000000"* ]]
  }
  leave_overview() { bar_black || { xdotool key Escape; sleep 0.5; bar_black; }; }
  start_shell() {
    "${SHELL_ENV[@]}" gnome-shell --x11 --replace --sm-disable >>"$WORK/shell.log" 2>&1 &
    SHELL_PID=$!
    STARTED_PIDS+=("$SHELL_PID")
    await "GNOME Shell's tray host" 60 shell_host_up
    await "the shell to leave its overview" 30 leave_overview
  }
  local schema key value
  while read -r schema key value; do
    [[ -n $schema ]] && "${SHELL_ENV[@]}" gsettings set "$schema" "$key" "$value"
  done <<<"${GNOME_SETTINGS:-}"
  start_shell
}

start_panel() {
  DESK=$1
  case $DESK in
    plasma)
      e2e_need plasmashell kded5
      # plasmashell alone has no desktop to show: its shell is in plasma-desktop.
      [[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ]] ||
        { echo "SKIP: Plasma's desktop shell is not installed (plasma-desktop)" >&2; exit 77; }
      HOST_CLASS=plasmashell SESSION=KDE
      E2E_XVFB_ARGS="+extension GLX"
      ;;
    lxqt)
      e2e_need lxqt-panel
      HOST_CLASS=lxqt-panel SESSION=LXQt
      ;;
    *) fail "unknown desktop $DESK" ;;
  esac
  # Plasma may take a while on a loaded machine.
  DESK_WAIT=90

  start_x
  # The desktop's own folders, inside the test's; services the bus starts
  # (Plasma's activity manager, its shortcuts daemon) get the same.
  mkdir -p "$WORK/desk/config" "$WORK/desk/data" "$WORK/desk/cache" "$WORK/desk/run"
  chmod 700 "$WORK/desk/run"
  export XDG_CONFIG_HOME=$WORK/desk/config XDG_DATA_HOME=$WORK/desk/data
  export XDG_CACHE_HOME=$WORK/desk/cache XDG_RUNTIME_DIR=$WORK/desk/run
  export XDG_CURRENT_DESKTOP=$SESSION XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY
  if [[ $DESK == plasma ]]; then
    export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    # A system bus of its own, so that nothing reaches the machine's.
    { read -r DBUS_SYSTEM_BUS_ADDRESS; read -r sysbus_pid; } < <(dbus-daemon --session --fork \
      --print-address=1 --print-pid=1)
    export DBUS_SYSTEM_BUS_ADDRESS
    STARTED_PIDS+=("$sysbus_pid")
  else
    # Without /usr/share the panel writes an empty configuration and shows
    # nothing.
    export XDG_CONFIG_DIRS=/usr/share:/etc/xdg
  fi
  env_dict="{'DISPLAY': '$DISPLAY', 'XDG_CONFIG_HOME': '$XDG_CONFIG_HOME', 'XDG_DATA_HOME': '$XDG_DATA_HOME',
    'XDG_CACHE_HOME': '$XDG_CACHE_HOME', 'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'XDG_CURRENT_DESKTOP': '$SESSION'}"
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment "$env_dict" >/dev/null

  openbox >"$WORK/openbox.log" 2>&1 &
  STARTED_PIDS+=($!)
  if [[ -n ${SCALE:-} ]]; then
    # How Plasma 5 on X11 takes a scale (a 4K laptop's usual setting).
    export PLASMA_USE_QT_SCALING=1 QT_SCREEN_SCALE_FACTORS=$SCALE
  fi
  if [[ $DESK == plasma ]]; then
    kded5 >"$WORK/kded.log" 2>&1 &
    STARTED_PIDS+=($!)
    await "kded5's StatusNotifierWatcher" "$DESK_WAIT" watcher_up
    plasmashell >"$WORK/plasma.log" 2>&1 &
    STARTED_PIDS+=($!)
  else
    lxqt-panel >"$WORK/panel.log" 2>&1 &
    STARTED_PIDS+=($!)
  fi
  host_there() { watcher_up && grep -q true <(watcher_get IsStatusNotifierHostRegistered 2>/dev/null); }
  await "the panel's watcher and host" "$DESK_WAIT" host_there
  # Services the bus started for the desktop are stopped with the rest: left
  # to notice the bus going, they would hold the test's output open for long.
  adopt_bus_services() {
    local name pid
    for name in $(bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
      pid=$(bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
        grep -o '[0-9]\+' | tail -n1) || continue
      # Only what the bus daemon started itself.
      [[ -n $pid && $(cat "/proc/$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f2)/comm" 2>/dev/null) == dbus-daemon ]] ||
        continue
      [[ " ${STARTED_PIDS[*]} " == *" $pid "* ]] || STARTED_PIDS=("$pid" "${STARTED_PIDS[@]}")
    done
  }
  adopt_bus_services
  # The panel: the host's full-width window along the bottom of the screen.
  panel_win() {
    local w
    for w in $(xdotool search --onlyvisible --class "^${HOST_CLASS}\$" 2>/dev/null || true); do
      geometry "$w" || continue
      # At a fractional scale the panel's logical size rounds: a pixel or two.
      if ((GW >= SCREEN_W - 2 && GW <= SCREEN_W + 2 && GY + GH >= SCREEN_H - 2 &&
           GY + GH <= SCREEN_H + 2 && GH < SCREEN_H / 4)); then echo "$w"; return 0; fi
    done
    return 1
  }
  # Plasma may lay its panel out twice as it starts: the panel found, and
  # found again once the picture has settled.
  await "the panel on the screen" "$DESK_WAIT" eval 'PANEL_WIN=$(panel_win)'
}
