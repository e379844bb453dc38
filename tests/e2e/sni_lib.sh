# StatusNotifierItem helpers, sourced after lib.sh by scripts that run on a
# session bus of their own (see sni_own_bus).

WATCHER=org.kde.StatusNotifierWatcher

# sni_own_bus "$@": first thing in a script: runs it again inside
# dbus-run-session, so it has a private session bus that ends with it.
sni_own_bus() {
  if [[ -z ${E2E_PRIVATE_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || {
      echo "SKIP: no dbus-run-session" >&2
      exit 77
    }
    # The bus daemon's complaint about its file limit is noise here.
    E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
  fi
}

bus() { gdbus call --session "$@"; }
watcher_get() {
  bus --dest $WATCHER --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get $WATCHER "$1"
}
watcher_up() {
  bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $WATCHER 2>/dev/null | grep -q true
}
# The registered items, one a line: a bus name, perhaps with an object path.
items() { watcher_get RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'" || true; }
item_registered() { [[ -n $(items) ]]; }
no_item() { [[ -z $(items) ]]; }

# start_sni_host: a watcher, and a host as far as the watcher can tell:
# that is what Qt asks before it chooses this tray over XEmbed.
start_sni_host() {
  e2e_need gdbus status-notifier-watcher
  status-notifier-watcher >"$WORK/watcher.log" 2>&1 &
  STARTED_PIDS+=($!)
  await "the StatusNotifierWatcher on the bus" "$E2E_WAIT" watcher_up
  bus --dest $WATCHER --object-path /StatusNotifierWatcher \
    --method $WATCHER.RegisterStatusNotifierHost "org.kde.StatusNotifierHost-$$" >/dev/null
}

# find_item: sets ITEM (bus name) and ITEM_PATH of the first registered item.
find_item() {
  await "the item to register with the watcher" "$E2E_WAIT" item_registered
  local first
  first=$(items | head -n1)
  ITEM=${first%%/*}
  ITEM_PATH=/StatusNotifierItem
  if [[ $first == */* ]]; then ITEM_PATH=/${first#*/}; fi
}
# The item is registered under a unique name of a connection the program
# holds: it names no well-known bus name to squat or reset.
item_is_the_programs() {
  [[ $ITEM == :* ]] || return 1
  local pid
  pid=$(bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$ITEM" | grep -o '[0-9]\+' | tail -n1)
  [[ $pid == "$APP_PID" ]]
}
item_get() {
  bus --dest "$ITEM" --object-path "$ITEM_PATH" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
item_call() {  # item_call METHOD ARGS...
  local m=$1
  shift
  bus --dest "$ITEM" --object-path "$ITEM_PATH" --method "org.kde.StatusNotifierItem.$m" "$@" >/dev/null
}

# item_icon OUT.ppm: the item's 32x32 icon as the host gets it, of the
# sizes it offers (ARGB32 bytes), written as a plain PPM; fails if there
# is none.
item_icon() {
  item_get IconPixmap | awk '
    function hex(h) {
      h = tolower(substr(h, 3))
      return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + \
             index("0123456789abcdef", substr(h, 2, 1)) - 1
    }
    # Only the first picture of the list names its type ("byte").
    match($0, /\(32, 32, \[(byte )?[^]]*\]/) {
      s = substr($0, RSTART, RLENGTH); sub(/.*\[(byte )?/, "", s); sub(/\]$/, "", s)
      n = split(s, b, /, /)
      if (n != 4096) exit
      printf "P3\n32 32\n255\n"
      for (i = 1; i + 3 <= n; i += 4)
        printf "%d %d %d\n", hex(b[i + 1]), hex(b[i + 2]), hex(b[i + 3])
      exit
    }' >"$1"
  [[ -s $1 ]]
}
