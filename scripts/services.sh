# Sourced by test.sh: starts what the tests need and stops it again: a data
# folder of their own, Xvfb when no display is set, and one pair of online
# servers (database and chat) unless FENZO_ONLINE_CONFIG already names the
# settings of running ones.
source "$root/scripts/programs.sh"
fenzo_xvfb_pid=""
fenzo_online_dir=""
fenzo_data_home=""
# 0 once the X server of $DISPLAY answers (up to 5 s).
fenzo_display_answers() {
  local i xdpyinfo
  xdpyinfo=$(fenzo_program xdpyinfo x11-utils) || return 1
  for i in $(seq 1 100); do
    "$xdpyinfo" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
start_services() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  # A data folder of the tests' own: a run that names no save folder never
  # reaches the player's save ($XDG_DATA_HOME/fenzo).
  fenzo_data_home=$(mktemp -d /tmp/fenzo-data.XXXXXX)
  export XDG_DATA_HOME="$fenzo_data_home"
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display number itself and writes it once it listens:
    # two runs starting at once never share one server (the first to stop
    # would take the other's windows with it).
    # Fifteen window tests at once, each with its xdotool and screenshot
    # clients, outgrow the default client limit. Without -noreset the server
    # resets whenever its last client leaves, and refuses the connections that
    # come meanwhile: a program started just then (a test's program after the
    # previous one's exit, between two xdotool searches) ends at once, more
    # often the busier the machine.
    local numfile xvfb
    xvfb=$(fenzo_program Xvfb xvfb) || { stop_services; return 1; }
    numfile=$(mktemp /tmp/fenzo-xvfb.XXXXXX)
    "$xvfb" -displayfd 3 -noreset -maxclients 1024 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
    fenzo_xvfb_pid=$!
    local i
    for i in $(seq 1 100); do
      [ -s "$numfile" ] && break
      kill -0 "$fenzo_xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    local n
    n=$(tr -dc 0-9 < "$numfile")
    rm -f "$numfile"
    if [ -z "$n" ]; then
      echo "services.sh: Xvfb did not start" >&2
      stop_services
      return 1
    fi
    export DISPLAY=":$n"
  fi
  # The window tests fail when DISPLAY is set and nothing answers there: say why first.
  if ! fenzo_display_answers; then
    echo "services.sh: the X server of DISPLAY=$DISPLAY does not answer" >&2
    stop_services
    return 1
  fi
  if [ -z "${FENZO_ONLINE_CONFIG:-}" ]; then
    fenzo_online_dir=$(mktemp -d /tmp/fenzo-online.XXXXXX)
    local line
    line=$("$root/scripts/online-servers.sh" start "$fenzo_online_dir" | tail -1)
    export "${line?}"
  fi
}
stop_services() {
  [ -n "$fenzo_xvfb_pid" ] && kill "$fenzo_xvfb_pid" 2>/dev/null || true
  if [ -n "$fenzo_data_home" ]; then rm -rf "$fenzo_data_home"; fi
  if [ -n "$fenzo_online_dir" ]; then
    "$root/scripts/online-servers.sh" stop "$fenzo_online_dir" || true
    rm -rf "$fenzo_online_dir"
  fi
}
