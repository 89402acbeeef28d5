#!/usr/bin/env bash
# Runs gyrator in real terminal emulators on a virtual X display and checks
# what a person would see and feel: a short walk over the editing keys,
# screenshots with the colours of known cells, and the terminal as it was
# before and after (its settings, its answers about the modes gyrator
# changes, the bytes its keys send).
#
#   scripts/real-terminals.sh [build-dir] [terminal...]
#
# Terminals: xterm xterm-ssh urxvt st vte kitty alacritty mlterm (all by default; one
# that is not installed is skipped). Needs Xvfb, xdotool and ImageMagick; the
# terminals come from Debian's xterm, rxvt-unicode, stterm, lxterminal (VTE,
# run under dbus-run-session), kitty, alacritty and mlterm packages. kitty and
# alacritty draw with OpenGL, in software here (LIBGL_ALWAYS_SOFTWARE=1).
# The screenshots and logs stay in $OUT (a new folder under /tmp unless set).
set -u

build=${1:-build}
shift || true
gyrator=$(realpath "$build/gyrator")
[ -x "$gyrator" ] || { echo "no gyrator in $build" >&2; exit 2; }
terminals=("$@")
[ ${#terminals[@]} -gt 0 ] || terminals=(xterm xterm-ssh urxvt st vte kitty alacritty mlterm)
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "needs $tool (packages xvfb, xdotool, imagemagick)" >&2; exit 2; }
done
out=${OUT:-$(mktemp -d /tmp/gyrator-real-terminals.XXXXXX)}
mkdir -p "$out"
title=gyrator-real-terminal

# The virtual display, on the first free number from 90.
display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=:$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Run inside the terminal: the terminal's state before, gyrator, its state after.
cat >"$out/inside.sh" <<'EOF'
#!/bin/sh
# inside.sh FOLDER GYRATOR
d=$1
# What the terminal says of the modes gyrator changes (keypad, Alt's Esc
# prefix, cursor keys, paste) and of its cursor's style and colour, then the bytes of the
# keys typed while the marker file is there: read until the terminal is quiet.
probe() {
  saved=$(stty -g)
  stty raw -echo min 0 time 5
  printf '\033[?66$p\033[?1036$p\033[?1039$p\033[?1$p\033[?2004$p\033P$q q\033\\\033]12;?\007\033[c'
  dd bs=1 count=512 2>/dev/null | od -An -c | tr -s ' \n' ' ' >"$d/$1.modes"
  stty min 0 time 30
  touch "$d/$1.keys-wanted"
  dd bs=1 count=512 2>/dev/null | od -An -c | tr -s ' \n' ' ' >"$d/$1.keys"
  stty "$saved"
  touch "$d/$1.probed"
}
stty -g >"$d/stty.before"
printf 'TERM=%s\nCOLORTERM=%s\nGYRATOR_COLORS=%s\nXTERM_VERSION=%s\nMLTERM=%s\n' "${TERM-}" "${COLORTERM-}" \
  "${GYRATOR_COLORS-}" "${XTERM_VERSION-}" "${MLTERM-}" >"$d/env"
probe before
# The driver looks at the cursor before gyrator starts.
while [ ! -e "$d/go" ]; do sleep 0.1; done
"$2"
echo $? >"$d/status"
stty -g >"$d/stty.after"
probe after
touch "$d/done"
# The screen stays for the last look until the driver is done with it.
while [ ! -e "$d/finish" ]; do sleep 0.2; done
EOF
chmod +x "$out/inside.sh"

launch() {  # launch TERMINAL FOLDER
  local cmd=("$out/inside.sh" "$2" "$gyrator")
  case $1 in
    xterm) xterm -T $title -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 11 -e "${cmd[@]}" ;;
    # XTerm as over ssh: its own mark does not come along, TERM is the usual one.
    xterm-ssh) xterm -T $title -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 11 -e env -u XTERM_VERSION \
      TERM=xterm-256color "${cmd[@]}" ;;
    urxvt) urxvt -title $title -geometry 80x25 -fn 'xft:DejaVu Sans Mono:size=11' -e "${cmd[@]}" ;;
    st) stterm -t $title -g 80x25 -f 'DejaVu Sans Mono:size=11' -e "${cmd[@]}" ;;
    vte) dbus-run-session -- lxterminal --title=$title --geometry=80x25 -e "${cmd[*]}" ;;
    kitty) LIBGL_ALWAYS_SOFTWARE=1 kitty --title $title -o remember_window_size=no -o initial_window_width=80c \
      -o initial_window_height=25c -o font_family='DejaVu Sans Mono' -o font_size=11 "${cmd[@]}" ;;
    alacritty) LIBGL_ALWAYS_SOFTWARE=1 alacritty -t $title -o window.dimensions.columns=80 \
      -o window.dimensions.lines=25 -o font.size=11 -e "${cmd[@]}" ;;
    mlterm) mlterm -T $title -g 80x25 -w 11 -e "${cmd[@]}" ;;
  esac
}

version() {
  case $1 in
    xterm | xterm-ssh) xterm -version ;;
    urxvt) urxvt -help 2>&1 | head -1 | cut -d' ' -f1-3 ;;
    st) stterm -v 2>&1 ;;
    vte) echo "lxterminal $(dpkg-query -W -f '${Version}' lxterminal), VTE $(dpkg-query -W -f '${Version}' libvte-2.91-0)" ;;
    kitty) kitty --version ;;
    alacritty) alacritty --version ;;
    mlterm) mlterm --version 2>&1 | head -1 ;;
  esac
}

binary() {
  case $1 in st) echo stterm ;; vte) echo lxterminal ;; xterm-ssh) echo xterm ;; *) echo "$1" ;; esac
}

wait_for() {  # wait_for FILE SECONDS
  for _ in $(seq $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

keys() { xdotool key --delay 120 "$@"; }

# The keys whose bytes are compared before and after: they show the keypad
# mode (st's Del and Ins), Alt (XTerm's Alt+a) and the cursor keys' mode.
probe_keys=(Delete Insert ctrl+End Home Up alt+a KP_Enter)

# The colour of the pixel at X,Y of a screenshot, as #RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:- | cut -c1-6 | sed 's/^/#/'; }

# The bounding box (W H X Y) of the pixels of one colour.
box_of() {
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -trim -format '%w %h %X %Y' info:- |
    tr -d '+'
}

# The text colour in a rectangle of cells: of its eight most frequent
# colours the one farthest from the background, the others being the blends
# of smoothed glyph edges.
foreground_in() {  # foreground_in PNG BG ROW COL ROWS COLS
  local x=$((bx + ($4 - 1) * sw / 80)) y=$((by + ($3 - 1) * sh / 25))
  local w=$(($6 * sw / 80)) h=$(($5 * sh / 25))
  convert "$1" -crop ${w}x${h}+$x+$y +repage -format %c histogram:info:- | sort -rn | head -24 |
    grep -o '#[0-9A-Fa-f]\{6\}' | while read -r c; do
      printf '%d %s\n' $(((0x${c:1:2} - 0x${2:1:2}) ** 2 + (0x${c:3:2} - 0x${2:3:2}) ** 2 + (0x${c:5:2} - 0x${2:5:2}) ** 2)) "$c"
    done | sort -rn | head -1 | cut -d' ' -f2
}

cell_centre() {  # cell_centre ROW COL -> X Y
  echo $((bx + ($2 - 1) * sw / 80 + sw / 160)) $((by + ($1 - 1) * sh / 25 + sh / 50))
}

# Whether the cursor blinks: of six shots of the window's top rows 0.25 s
# apart (nothing else moves there), any two differ. For the terminals that
# do not say what their cursor is (rxvt-unicode, st, alacritty).
blinks() {  # blinks PREFIX X Y WIDTH HEIGHT
  local i
  for i in 1 2 3 4 5 6; do
    import -window root "$1-$i.png"
    convert "$1-$i.png" -crop "$4x$(($5 * 4 / 25))+$2+$3" +repage "$1-$i.png"
    sleep 0.25
  done
  for i in 2 3 4 5 6; do
    [ "$(compare -metric AE "$1-1.png" "$1-$i.png" null: 2>&1)" = 0 ] || { echo yes; return; }
  done
  echo no
}

# The colours in a cell of a screenshot, most frequent first.
cell_colours() {  # cell_colours PNG ROW COL
  local x=$((bx + ($3 - 1) * sw / 80)) y=$((by + ($2 - 1) * sh / 25))
  convert "$1" -crop $((sw / 80))x$((sh / 25))+$x+$y +repage -format %c histogram:info:- | sort -rn |
    grep -o '#[0-9A-Fa-f]\{6\}' | tr '\n' ' '
}

results=()
failures=0
for t in "${terminals[@]}"; do
  if ! command -v "$(binary "$t")" >/dev/null; then
    echo "== $t: not installed, skipped"
    continue
  fi
  d="$out/$t"
  rm -rf "$d"
  mkdir -p "$d"
  v=$(version "$t")
  echo "== $t: $v"
  launch "$t" "$d" >"$d/terminal.log" 2>&1 &
  tpid=$!
  problems=()
  fail() { problems+=("$*"); }

  window=$(xdotool search --sync --name "^$title\$" 2>/dev/null | head -1)
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool windowraise "$window" 2>/dev/null

  wait_for "$d/before.keys-wanted" 20 || fail "the terminal did not start the probe"
  sleep 0.3
  keys "${probe_keys[@]}"
  wait_for "$d/before.probed" 10 || fail "the probe did not end"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  blinked_before=$(blinks "$d/blink-before" "$X" "$Y" "$WIDTH" "$HEIGHT")
  touch "$d/go"

  # The first screen, then the walk. Q: 15, Home, Del, Ins, 4. makes 4.5.
  # Frequency: 20009, Left, Ctrl+End makes 2000. R1: 4, Esc and then, 60 ms
  # later, 2, Alt+a (only the bell), 2 makes 22. R2: Enter keeps 100.
  sleep 2
  import -window root "$d/first.png"
  # The cursor at the first prompt, in four shots (it blinks).
  for i in 1 2 3 4; do sleep 0.15; import -window root "$d/cursor-$i.png"; done
  keys 1 5 Home Delete Insert 4 period Return
  keys 2 0 0 0 9 Left ctrl+End Return
  keys 4
  xdotool key --delay 60 Escape 2
  keys alt+a 2 Return Return
  sleep 1
  import -window root "$d/walked.png"
  # The next pass with the same values typed plainly: its results must be the walk's.
  keys y Return 4 period 5 Return 2 0 0 0 Return 2 2 Return 1 0 0 Return
  sleep 1
  import -window root "$d/typed.png"
  keys n Return
  wait_for "$d/status" 10 || fail "gyrator did not end after N"
  sleep 0.5
  import -window root "$d/end.png"
  wait_for "$d/after.keys-wanted" 10 || fail "no probe after the end"
  sleep 0.3
  keys "${probe_keys[@]}"
  wait_for "$d/done" 10 || fail "the probe after the end did not end"
  blinked_after=$(blinks "$d/blink-after" "$X" "$Y" "$WIDTH" "$HEIGHT")

  # Where the screen is: the box of the background colour at a blank cell
  # (row 13, column 40) of the first screen.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  blue=$(pixel "$d/first.png" $((X + WIDTH / 2)) $((Y + HEIGHT * 25 / 50)))
  read -r sw sh bx by < <(box_of "$d/first.png" "$blue")
  grey=$(foreground_in "$d/first.png" "$blue" 2 5 1 33)
  echo "   screen ${sw}x${sh} at $bx,$by; background $blue, title $grey"
  for cell in "1 1" "25 80" "13 40" "1 80" "25 1"; do
    read -r px py < <(cell_centre $cell)
    [ "$(pixel "$d/first.png" "$px" "$py")" = "$blue" ] || fail "cell $cell is not the background $blue"
  done
  # The colours gyrator chooses by the terminal's TERM, COLORTERM and own
  # mark (XTERM_VERSION, MLTERM; st by TERM alone): the PC's own in 24-bit colour, the
  # 256-colour palette's 19 and 248, or the terminal's own blue and light grey.
  env_of() { sed -n "s/^$1=//p" "$d/env"; }
  # XTerm without its mark (as over ssh) is known by its DA2 answer.
  case $t/$(env_of COLORTERM)/$(env_of TERM)/$(env_of XTERM_VERSION)/$(env_of MLTERM) in
    xterm-ssh/*) depth="24-bit (by its DA2)" want='#0000AA/#AAAAAA' ;;
    */truecolor/* | */24bit/* | */*/xterm*/XTerm\(*\)/* | */*/st/*/* | */*/st-*/*/*) depth="24-bit" want='#0000AA/#AAAAAA' ;;
    */*/*256color*/*/* | */*/mlterm/*/?*) depth="256-colour" want='#0000AF/#A8A8A8' ;;
    *) depth="the terminal's palette" want="" ;;
  esac
  [ -z "$(env_of GYRATOR_COLORS)" ] || want=""
  echo "   colours: $depth (TERM=$(env_of TERM), COLORTERM=$(env_of COLORTERM), XTERM_VERSION=$(env_of XTERM_VERSION), MLTERM=$(env_of MLTERM))"
  [ -z "$want" ] || [ "$blue/$grey" = "$want" ] || fail "the colours are $blue/$grey, not $want"
  # Light grey on blue, readable: blue well above red and green, grey even and light.
  read -r r g b < <(printf '%d %d %d\n' 0x${blue:1:2} 0x${blue:3:2} 0x${blue:5:2})
  [ $b -ge 128 ] && [ $r -lt 64 ] && [ $g -lt 64 ] || fail "the background $blue is not blue"
  read -r r g b < <(printf '%d %d %d\n' 0x${grey:1:2} 0x${grey:3:2} 0x${grey:5:2})
  [ $r -ge 150 ] && [ $((r - g)) -lt 16 ] && [ $((g - r)) -lt 16 ] && [ $((b - r)) -lt 16 ] ||
    fail "the text $grey is not light grey"

  # The walk's results (rows 18 to 21, the left half) against the plain typing's.
  crop="$((40 * sw / 80))x$((4 * sh / 25))+$bx+$((by + 17 * sh / 25))"
  convert "$d/walked.png" -crop "$crop" +repage "$d/walked-results.png"
  convert "$d/typed.png" -crop "$crop" +repage "$d/typed-results.png"
  differ=$(compare -metric AE "$d/walked-results.png" "$d/typed-results.png" null: 2>&1)
  [ "$differ" = 0 ] || fail "the walk's results differ from the typed values' ($differ pixels)"
  [ "$(pixel "$d/walked.png" $((bx + sw / 160)) $((by + sh / 50)))" = "$blue" ] || fail "the walked screen lost its blue"

  # The end: the terminal's own colours, not the blue.
  read -r px py < <(cell_centre 1 1)
  [ "$(pixel "$d/end.png" "$px" "$py")" != "$blue" ] || fail "the end screen is still blue"

  # The terminal as it was.
  [ "$(cat "$d/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$d/status" 2>/dev/null)"
  cmp -s "$d/stty.before" "$d/stty.after" || fail "stty -g differs after the run"
  cmp -s "$d/before.modes" "$d/after.modes" || fail "the modes differ: $(cat "$d/before.modes") / $(cat "$d/after.modes")"
  cmp -s "$d/before.keys" "$d/after.keys" || fail "the keys differ: $(cat "$d/before.keys") / $(cat "$d/after.keys")"
  # The cursor as the user had it: blinking or steady as before, and while
  # gyrator ran drawn in the cells' light grey where the terminal says its
  # colour (and so can have it put back), never black on the blue.
  echo "   cursor blinks: before $blinked_before, after $blinked_after"
  [ "$blinked_before" = "$blinked_after" ] || fail "the cursor blinks: $blinked_before before, $blinked_after after"
  cursor_colours=""
  for i in 1 2 3 4; do cursor_colours+="$(cell_colours "$d/cursor-$i.png" 11 13)/ "; done
  echo "   cursor cell at the first prompt: $cursor_colours"
  case $(cat "$d/before.modes") in
    *"] 1 2 ; r g b"*)
      case $cursor_colours in *"#AAAAAA"*) ;; *) fail "the cursor is not light grey: $cursor_colours" ;; esac ;;
  esac
  echo "   modes: $(cat "$d/before.modes" 2>/dev/null)"
  echo "   keys:  $(cat "$d/before.keys" 2>/dev/null)"

  touch "$d/finish"
  for _ in $(seq 50); do kill -0 $tpid 2>/dev/null || break; sleep 0.1; done
  kill $tpid 2>/dev/null
  wait $tpid 2>/dev/null
  if [ ${#problems[@]} -eq 0 ]; then
    echo "   passed"
    results+=("passed: $v")
  else
    failures=$((failures + 1))
    printf '   FAILED: %s\n' "${problems[@]}"
    results+=("FAILED: $v")
  fi
done

echo
printf '%s\n' "${results[@]}"
echo "screenshots and logs: $out"
[ $failures -eq 0 ]
