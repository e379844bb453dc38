# Sourced (POSIX sh): starts trayer as the XEmbed tray on $DISPLAY and
# defines helpers over its panel. Needs a wait_for SECONDS COMMAND... from
# the caller. start_trayer fails when no panel appears within 10 s.
panel_id() { xwininfo -root -tree 2>/dev/null | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
have_panel() { [ -n "$(panel_id)" ]; }
# Each docked icon is one more child of trayer's panel.
children() {
  xwininfo -tree -id "$PANEL" 2>/dev/null | awk '
    /^ +no children/ {print 0; exit}
    /^ +[0-9]+ child(ren)?:$/ {print $1; exit}'
}
docked_count() { [ "$(children)" -eq "$1" ]; }
start_trayer() {
  trayer --edge top --align right --widthtype request --height 40 \
    --transparent false >/dev/null 2>&1 &
  TRAYER_PID=$!
  wait_for 10 have_panel || return 1
  PANEL=$(panel_id)
}
