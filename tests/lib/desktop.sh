# shellcheck shell=bash
# Sourced by the scripts that drive a real window (the end-to-end tests, the package test, the
# screenshot and start-up scripts). Sourcing it only defines functions; nothing starts until the
# caller asks. What they share:
#   - need TOOL...            exits 77 (skipped, for ctest's SKIP_RETURN_CODE) when one is missing
#   - desk_work               makes the scratch folder $work and the clean-up trap; on_exit CMD
#                             adds a command to run at exit (last added, first run)
#   - start_xvfb DIR          a private Xvfb display; start_openbox a window manager on it
#   - start_sway DIR USER     a headless Wayland compositor, run as USER (sway refuses root);
#                             wl_run runs a command there, wl_window reads sway's tree
#   - launch LOG DIR CMD...   the program under test, in the background (app_pid); expect_exit
#                             STATUS waits for its own end and checks its status
#   - wait_until SECONDS CMD  polls CMD until it succeeds or the deadline passes; wait_file,
#                             wait_exit, x_wait_window, x_wait_gone, x_focus build on it
#   - start_program DIR ARG...  the dialog, from program_command; expect_box WHAT ... a message
#                             box; finish STATUS the program's end (see "the dialog" below)
#   - expect_image IMAGE SOURCE NAME [EARLIEST LATEST]   the image, by tests/lib/check_image.py;
#                             expect_images PATH... exactly these images under $work
#   - shot NAME               a screenshot into $shots, when the caller set it
#   - begin, fail, skip_row, report   the scenario's name, its failures, and the end of the run
# Polling instead of fixed sleeps: a step waits exactly as long as the condition takes, and a
# loaded machine only makes it slower, not wrong.

# --- tools, scratch folder, clean-up -------------------------------------------------------------

need() {  # need TOOL...: a missing tool skips the whole script
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "SKIP: $tool is not installed (scripts/packages.txt)"
      exit 77
    }
  done
}

desk_exit_commands=()
on_exit() { desk_exit_commands+=("$*"); }
desk_cleanup() {
  local i
  stop_program
  for ((i = ${#desk_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${desk_exit_commands[i]}" 2>/dev/null || true
  done
}

desk_work() {  # sets work, a scratch folder removed at exit, and the EXIT trap
  work=$(mktemp -d)
  trap desk_cleanup EXIT
  on_exit "rm -rf '$work'"
}

# --- waiting on a condition ----------------------------------------------------------------------

wait_until() {  # wait_until SECONDS COMMAND...: 0 as soon as COMMAND succeeds, 1 at the deadline
  local now=${EPOCHREALTIME/./}
  local deadline=$((now + ${1%.*} * 1000000))
  shift
  until "$@"; do
    now=${EPOCHREALTIME/./}
    ((now < deadline)) || return 1
    sleep 0.05
  done
}

wait_file() { wait_until "${2:-10}" test -e "$1"; }  # wait_file PATH [SECONDS]

process_ended() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() { wait_until "${2:-20}" process_ended "$1"; }  # wait_exit PID [SECONDS]

# --- the program under test ----------------------------------------------------------------------

app_pid=
launch() {  # launch LOG DIR COMMAND...: COMMAND in DIR, in the background, its output in LOG
  stop_program  # a scenario that failed half way may have left one running
  local log=$1 dir=$2
  shift 2
  (cd "$dir" && exec "$@") >"$log" 2>&1 &
  app_pid=$!
}

stop_program() {
  [[ -n ${app_pid:-} ]] || return 0
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

expect_exit() {  # expect_exit STATUS [SECONDS]: the program ends by itself, with STATUS
  local status=0
  if ! wait_exit "$app_pid" "${2:-20}"; then
    fail "the program did not end"
    kill "$app_pid" 2>/dev/null || true
  fi
  wait "$app_pid" || status=$?
  app_pid=
  [[ $status == "$1" ]] || { fail "exit status $status, expected $1"; return 1; }
}

# --- the dialog, its boxes and its images ----------------------------------------------------------

# Each end-to-end script sets program_command (the program and what it runs under) and defines,
# for its window system:
#   dialog_opened                 waits for the dialog and checks it; 1 when it did not open
#   box_shown                     whether a message box is open
#   box_dismiss WHAT [ARGUMENT...]  checks the open box and closes it, or says why it failed
# finish_seconds (20) bounds how long the program may take to end.
start_program() {  # start_program WORKING_DIRECTORY [ARGUMENT...]
  launch "$work/app.log" "$1" "${program_command[@]}" "${@:2}"
  dialog_opened
}

# A packing failure or a clash is a message box; the program ends only once it is dismissed.
box_or_end() { box_shown || process_ended "$app_pid"; }
expect_box() {  # expect_box WHAT [ARGUMENT...]: WHAT "failure" or "clash"; the rest box_dismiss's
  wait_until "${box_seconds:-10}" box_or_end || true
  box_shown || {
    fail "no $1 message box"
    return 0
  }
  box_dismiss "$@"
}

finish() {  # finish EXPECTED_STATUS: the program ends by itself, with that status
  expect_exit "$1" "${finish_seconds:-20}" || cat "$work/app.log"
}

desk_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The image of SOURCE, byte by byte against the layout, by the one image checker of the scripts.
expect_image() {  # expect_image IMAGE SOURCE STORED_NAME [EARLIEST LATEST]: as check_image.py
  [[ -f $1 ]] || {
    fail "no image $1"
    return 0
  }
  python3 "$desk_lib/check_image.py" "$@" || fail "$1 is not the image of $2"
}

expect_images() {  # expect_images [PATH...]: exactly these .pdb files exist under $work
  local found wanted
  found=$(cd "$work" && find . -name '*.pdb' | LC_ALL=C sort | tr '\n' ' ')
  wanted=$(for p in "$@"; do echo "./${p#"$work"/}"; done | LC_ALL=C sort | tr '\n' ' ')
  [[ $found == "$wanted" ]] || fail "images written: [$found], expected [$wanted]"
}

# --- X11 -----------------------------------------------------------------------------------------

start_xvfb() {  # start_xvfb DIR: Xvfb on a free display number, log in DIR; exports DISPLAY
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  on_exit "kill $xvfb_pid"
  wait_until 10 test -s "$dir/display" || {
    echo "Xvfb did not start"
    cat "$dir/xvfb.log"
    exit 1
  }
  export DISPLAY=":$(cat "$dir/display")"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; }
start_openbox() {  # start_openbox LOG: a window manager, for title bars as users see them
  openbox --config-file /dev/null >"$1" 2>&1 &
  wm_pid=$!
  on_exit "kill $wm_pid"
  wait_until 5 wm_running
}
stop_openbox() {
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
}

x_wait_window() {  # x_wait_window TITLE_REGEX [SECONDS]: prints the id of the visible window
  timeout "${2:-10}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .
}

x_visible() { xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }
x_wait_gone() { wait_until "${2:-10}" eval "! x_visible $1"; }  # x_wait_gone WINDOW [SECONDS]

x_focus() { xdotool windowfocus --sync "$1"; }  # returns once the window has the focus

# --- Wayland -------------------------------------------------------------------------------------

# sway as USER on the headless back end with the pixman renderer: no GPU, no input devices. It
# has no keyboard of its own, and sway 1.7 sends a client no keyboard focus for a keyboard that
# appears after its window mapped: the first wtype would then reach nobody. A wtype that only
# waits holds a keyboard in the seat from the start.
start_sway() {  # start_sway DIR USER: sets wl_run (run a command there as USER), exports nothing
  local dir=$1 user=$2
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  chown "$user" "$dir/runtime"
  # No Xwayland: the program talks Wayland, and nothing else needs X here.
  printf 'output HEADLESS-1 resolution 1024x768\nxwayland disable\n' >"$dir/sway.config"
  chmod 644 "$dir/sway.config"
  wl_run=()
  [[ $(id -u) == 0 ]] && wl_run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  wl_run+=(env -i PATH="$PATH" HOME="$dir" LANG="${LANG:-C.UTF-8}" XDG_RUNTIME_DIR="$dir/runtime")
  "${wl_run[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$dir/sway.config" >"$dir/sway.log" 2>&1 &
  sway_pid=$!
  on_exit "kill $sway_pid"
  wait_until 10 eval "compgen -G '$dir/runtime/sway-ipc.*.sock' >/dev/null && test -S '$dir/runtime/wayland-1'" || {
    echo "sway did not start: $(tail -5 "$dir/sway.log")"
    return 1
  }
  wl_run+=(WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$(compgen -G "$dir/runtime/sway-ipc.*.sock")")
  "${wl_run[@]}" wtype -s 3600000 >/dev/null 2>&1 &
  on_exit "kill $!"
  wait_until 5 eval '"${wl_run[@]}" swaymsg -t get_seats 2>/dev/null | grep -q "\"capabilities\": [1-9]"'
}

# A window of sway's tree by title: prints "WIDTH HEIGHT FOCUSED" (FOCUSED: true or false).
wl_window() {  # wl_window TITLE
  "${wl_run[@]}" swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == sys.argv[1] and node.get("pid"):
        r = node["rect"]
        print(r["width"], r["height"], str(node.get("focused")).lower())
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)' "$1"
}
wl_wait_window() { wait_until "${2:-10}" eval "wl_window '$1' >/dev/null"; }  # TITLE [SECONDS]
wl_wait_gone() { wait_until "${2:-10}" eval "! wl_window '$1' >/dev/null"; }

# --- screenshots, reporting ----------------------------------------------------------------------

shot() {  # shot NAME: the whole screen into $shots/NAME.png, when $shots is set
  [[ -n ${shots:-} ]] || return 0
  mkdir -p "$shots"
  if [[ -n ${wl_run+x} ]]; then
    "${wl_run[@]}" grim - >"$shots/$1.png"
  else
    import -window root "$shots/$1.png"
  fi
}

failures=0
scenario=
begin() {  # begin NAME: the scenario the next failures belong to
  scenario=$1
  echo "--- $scenario (${SECONDS} s)"
}
fail() {
  echo "FAIL [$scenario]: $*"
  failures=$((failures + 1))
}
skipped=0
skip_row() {  # skip_row REASON: this scenario cannot run here
  echo "SKIP [$scenario]: $*"
  skipped=$((skipped + 1))
}

report() {  # report NAME: the end of the run; exits 1 when a check failed
  if ((failures)); then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  if ((skipped)); then echo "$1: all scenarios passed, $skipped skipped"; else echo "$1: all scenarios passed"; fi
}
