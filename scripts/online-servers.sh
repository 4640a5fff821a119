#!/usr/bin/env bash
# Local servers of online play: a MariaDB server holding the game's schema and
# account, and an ngircd chat server, both on 127.0.0.1 at free ports.
#   scripts/online-servers.sh start [DIR]    start both (nothing when they run), write DIR/online.conf
#   scripts/online-servers.sh status [DIR]   db_socket, db_port, chat_port, config; exit 1 when not running
#   scripts/online-servers.sh stop [DIR]     stop the caller's servers that DIR's pid files name
# Without DIR: $XDG_DATA_HOME/fenzo/servers, and the settings go to the game's
# default path ($XDG_CONFIG_HOME/fenzo/online.conf), for online play on one machine.
# The account's password is random and is written only into the settings file (0600).
#
# The servers are their owner's alone, whoever else uses the machine: their
# folder is 0700 with the database's socket inside it; the database's superuser
# is the owner's account, reached only through that socket by the owner (socket
# authentication: no password, no account over TCP); its file statements
# (SELECT ... INTO OUTFILE, LOAD_FILE) reach only the folder's db/files. Over
# TCP only the game's account logs in, with the grants of data/online/grants.sql.
# A folder made before this (root without a password, over TCP too) is closed
# the same way at its next start. Start and stop take only a folder of the
# caller's own that no one else can swap (see check_folder).
# The programs are found outside PATH too (scripts/programs.sh).
# FENZO_SERVERS_START_TIMEOUT: the seconds a server's start may take before
# that attempt is ended (10); FENZO_SERVERS_STOP_TIMEOUT: the seconds a server
# asked to end has before it is killed (20).
set -euo pipefail
umask 077
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/programs.sh"
command=${1:-}
owner=$(id -un)
# The owner's name goes into statements and logins as it stands.
if ! [[ $owner =~ ^[A-Za-z0-9_.-]+$ ]]; then
  echo "online-servers: the user name '$owner' is not one the database's account can take" >&2
  exit 1
fi
start_timeout=${FENZO_SERVERS_START_TIMEOUT:-10}
stop_timeout=${FENZO_SERVERS_STOP_TIMEOUT:-20}
for timeout in FENZO_SERVERS_START_TIMEOUT=$start_timeout FENZO_SERVERS_STOP_TIMEOUT=$stop_timeout; do
  if ! [[ ${timeout#*=} =~ ^[1-9][0-9]{0,4}$ ]]; then
    echo "online-servers: ${timeout%%=*} is '${timeout#*=}', not a number of seconds" >&2
    exit 2
  fi
done

default_dir=0
if [ $# -ge 2 ]; then
  dir=$2
else
  dir=${XDG_DATA_HOME:-$HOME/.local/share}/fenzo/servers
  default_dir=1
fi

refuse_folder() {
  echo "online-servers: $1: name a folder of your own" >&2
  exit 2
}

# A line end in a path would split the lines of the settings file and of
# status (a folder's name could add settings of its own): a path holding one,
# or another control character, is refused.
refuse_control() {
  if [[ $2 == *[[:cntrl:]]* ]]; then
    printf 'online-servers: the %s %q holds a control character: name another\n' "$1" "$2" >&2
    exit 2
  fi
}
refuse_control folder "$dir"
if [ $default_dir = 1 ]; then
  config=${XDG_CONFIG_HOME:-$HOME/.config}/fenzo/online.conf
  refuse_control "settings file" "$config"
fi

# Path $2 as realpath with options $1 prints it, exactly (a line end kept),
# into the variable named $3.
real_path() {
  local found=()
  mapfile -d '' -t found < <(realpath -z $1 -- "$2" 2>/dev/null)
  [ "${#found[@]}" = 1 ] || return 1
  printf -v "$3" '%s' "${found[0]}"
}

# The name as written, made absolute: DIR//, DIR/. and DIR/sub/.. all name
# DIR itself, whatever links they hold.
real_path "-m -s" "$dir" named || { echo "online-servers: no folder can have the name '$dir'" >&2; exit 2; }

# The folder the name leads to, resolved once into $folder: the links of its
# path are followed, but its last step is no link (a link could lead anywhere,
# and elsewhere at every start). 1 when there is no such folder, 3 when a link
# leads to it.
resolve_folder() {
  local parent
  real_path -e "$named" folder && [ -d "$folder" ] || return 1
  [ "$named" != / ] || return 0
  real_path -e "${named%/*}/" parent || return 1
  [ "$folder" = "${parent%/}/${named##*/}" ] || return 3
}

# The servers' folder is the caller's own, and no one else can swap it for
# another: every folder above it is root's or the caller's, and writable by no
# one else unless sticky (as /tmp). A user who could write into it could name
# any process in its pid files, and the servers' stop would end that process.
check_folder() {
  local folder=$1 uid up owner mode
  uid=$(id -u)
  owner=$(stat -c %u "$folder")
  if [ "$owner" != "$uid" ]; then refuse_folder "$folder belongs to $(stat -c %U "$folder"), not to $(id -un)"; fi
  up=$folder
  while [ "$up" != / ]; do
    up=$(dirname "$up")
    read -r owner mode < <(stat -c '%u %a' "$up")
    if [ "$owner" != 0 ] && [ "$owner" != "$uid" ]; then
      refuse_folder "$folder lies in $up, which belongs to $(stat -c %U "$up")"
    fi
    if (((8#$mode & 8#022) != 0 && (8#$mode & 8#1000) == 0)); then
      refuse_folder "$folder lies in $up, which other users can write to"
    fi
  done
}

# Status only reads, from any folder (one a link leads to too); start and stop
# take the folder as their own. From here on the resolved folder is the one
# checked and used.
if [ "$command" = status ]; then
  real_path -e "$named" folder && [ -d "$folder" ] || exit 1
else
  if [ -L "$named" ]; then refuse_folder "$dir is a link"; fi
  mkdir -p "$named"
  code=0
  resolve_folder || code=$?
  if [ $code = 3 ]; then refuse_folder "$dir is a link"; fi
  if [ $code != 0 ]; then echo "online-servers: $dir is not a folder" >&2; exit 2; fi
  if [ -k "$folder" ]; then
    echo "online-servers: $dir is a folder shared by every user (sticky): name a folder of the servers' own" >&2
    exit 2
  fi
fi
refuse_control folder "$folder"
dir=$folder
if [ "$command" != status ]; then
  check_folder "$dir"
  chmod 700 "$dir"  # a folder an older start left open is closed too
fi
if [ $default_dir = 0 ]; then config=$dir/online.conf; fi
db_pid_file=$dir/db/mariadb.pid
chat_pid_file=$dir/chat.pid
socket=$dir/db/sock
files_dir=$dir/db/files

# Room for this many clients: every player holds one connection, and so a file
# beside the 430 the database keeps for its tables and logs. The chat server
# keeps a few files of its own (its listener, its log, its event queue).
db_connections=1000
db_files=$((db_connections + 430))
chat_own_files=20

# The programs of a start, wherever the system keeps them; every one missing is named.
find_programs() {
  local missing=0
  mariadb_install_db=$(fenzo_program mariadb-install-db mariadb-server) || missing=1
  mariadbd=$(fenzo_program mariadbd mariadb-server) || missing=1
  mariadb=$(fenzo_program mariadb mariadb-client) || missing=1
  ngircd=$(fenzo_program ngircd ngircd) || missing=1
  if [ ! -x /usr/bin/python3 ]; then
    echo "online-servers: /usr/bin/python3 is missing: install the Debian package python3" >&2
    missing=1
  fi
  return $missing
}

# The servers as their pid files name them, with the argument that ties each
# to this folder: a pid file may name any process.
db_argument=--datadir=$dir/db/data
chat_argument=$dir/ngircd.conf

# The process id in pid file $1, when it holds one.
pid_in() {
  local pid
  [ -s "$1" ] || return 1
  pid=$(head -c 32 "$1" | tr -d '[:space:]')
  [[ $pid =~ ^[1-9][0-9]*$ ]] && echo "$pid"
}

# The command line of process $1 into the caller's array args; 1 when the
# process is gone, or a zombie.
read_command_line() {
  args=()
  mapfile -d '' -t args 2>/dev/null < "/proc/$1/cmdline" || true
  [ "${#args[@]}" -gt 0 ]
}

# True when the command line in args is program $1's, with argument $2.
is_program() { [ "${args[0]##*/}" = "$1" ] && has_argument "$2" "${args[@]:1}"; }

# Prints the pid in pid file $1 when it is this folder's own server: program
# $2 with argument $3 on its command line. A live process that is not is
# reported and left alone.
server_pid() {
  local file=$1 program=$2 argument=$3 pid args=()
  [ -s "$file" ] || return 1
  pid=$(pid_in "$file") || { echo "online-servers: $file holds no process id" >&2; return 1; }
  read_command_line "$pid" || return 1
  if is_program "$program" "$argument"; then
    echo "$pid"
    return 0
  fi
  echo "online-servers: $file names process $pid (${args[0]}), not this folder's $program: left alone" >&2
  return 1
}

has_argument() {
  local wanted=$1 arg
  shift
  for arg in "$@"; do [ "$arg" = "$wanted" ] && return 0; done
  return 1
}

# True when process $1 is the caller's (started by root, the chat server $2
# runs as nobody); says so when it is not.
runs_as_caller() {
  local uid
  uid=$(awk '/^Uid:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  if [ "$uid" = "$(id -u)" ] || { [ "$(id -u)" = 0 ] && [ "$2" = ngircd ] && [ "$uid" = "$(id -u nobody 2>/dev/null)" ]; }; then
    return 0
  fi
  echo "online-servers: process $1 ($2) is not $(id -un)'s: left alone" >&2
  return 1
}

alive() { server_pid "$@" > /dev/null 2>&1; }
setting() { sed -n "s/^$1 *= *//p" "$config" 2>/dev/null | head -1; }

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The clock in milliseconds, into now.
clock() {
  now=${EPOCHREALTIME//[!0-9]/}
  now=$((10#$now / 1000))
}

# Waits up to start_timeout seconds for a check to pass while process $1 runs:
# 0 when it passed, 1 when the process ended, 2 when the time ran out.
wait_for() {
  local pid=$1 now until
  shift
  clock
  until=$((now + start_timeout * 1000))
  while :; do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    clock
    [ "$now" -lt "$until" ] || return 2
    sleep 0.05
  done
}

# True once process $1 has ended, within $2 seconds.
gone_within() {
  local now until
  clock
  until=$(($2 * 1000 + now))
  while kill -0 "$1" 2>/dev/null; do
    clock
    [ "$now" -lt "$until" ] || return 1
    sleep 0.05
  done
}

# Whether process $1 still is this folder's program $2 with argument $3, and
# the caller's: a recorded pid may be another process's by now, so every
# signal to one is sent only after this check, right before it. 0 when it is;
# 1 when the process is gone or another program (said so); 2 when it is not
# the caller's.
is_server() {
  local pid=$1 program=$2 argument=$3 args=()
  read_command_line "$pid" || return 1
  if ! is_program "$program" "$argument"; then
    echo "online-servers: process $pid is no longer this folder's $program (${args[0]}): left alone" >&2
    return 1
  fi
  runs_as_caller "$pid" "$program" || return 2
}

# Sends signal $1 to process $2 when is_server finds it still is program $3
# with argument $4; is_server's answer otherwise (1 too when it ended just now).
signal_server() {
  local signal=$1
  shift
  is_server "$@" || return
  kill -"$signal" "$1" 2>/dev/null || return 1
}

# Asks process $1, this folder's program $2 with argument $3, to end, and
# resumes it (a stopped process ends only once resumed): 0 when it was asked
# and still is the server, signal_server's answer otherwise.
ask_to_end() { signal_server TERM "$@" && signal_server CONT "$@"; }

# Ends process $1, asked to end already, once it has ended or stop_timeout
# has passed: then it is killed, when it still is the caller's program $2 with
# argument $3. 0 once the server is gone (or its pid names another program), 1
# when it is not the caller's or outlives its kill.
end_server() {
  local pid=$1 program=$2 killed=0
  gone_within "$pid" "$stop_timeout" && return 0
  signal_server KILL "$@" || killed=$?
  case $killed in
    1) return 0 ;;
    2) return 1 ;;
  esac
  gone_within "$pid" 10 && return 0
  echo "online-servers: process $pid ($program) has not ended, even killed" >&2
  return 1
}

# A start's attempt that did not answer ends, and is seen to end, before the
# next: two of the folder's databases would share its socket, and one's answer
# there would be taken for the other's. An attempt whose pid names another
# program by now is left alone.
end_attempt() {
  local pid=$1 program=$2 argument=$3 what=$4 answered=$5 asked=0
  if [ "$answered" = 2 ]; then
    echo "online-servers: the $what did not answer within $start_timeout s: ended" >&2
  fi
  ask_to_end "$pid" "$program" "$argument" || asked=$?
  case $asked in
    0) end_server "$pid" "$program" "$argument" ;;
    1) return 0 ;;
    *) return 1 ;;
  esac
}

# The database answers through the socket, on port $1: the port the settings
# will name. Its superuser is the owner's account, or root's for a folder an
# older start made (see close_accounts).
db_answers_on() {
  local user
  for user in "$owner" root; do
    [ "$("$mariadb" --no-defaults --batch --skip-column-names --connect-timeout=2 --socket="$socket" -u"$user" \
      -e 'SELECT @@port' 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}

# The inode of the socket that listens on 127.0.0.1:$1 (in /proc/net/tcp the
# local address 0100007F:PORT, the port in hex, in state 0A); 1 when none does.
listener_inode() {
  local address
  printf -v address '0100007F:%04X' "$1"
  awk -v address="$address" '$2 == address && $4 == "0A" { print $10; found = 1; exit } END { exit !found }' \
    /proc/net/tcp
}

# The chat server is ready once process $1, the started ngircd, itself listens
# on 127.0.0.1:$2: another program may have taken that port (ngircd then fails
# to bind it and ends), and a connection would reach that program. The
# listener's socket is among the process's open files; when those are closed
# to the caller (root without CAP_SYS_PTRACE, once ngircd runs as nobody), the
# process's own log says it listens there.
chat_ready() {
  local pid=$1 port=$2 inode fd link readable=0
  inode=$(listener_inode "$port") || return 1
  for fd in "/proc/$pid/fd/"*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    readable=1
    [ "$link" != "socket:[$inode]" ] || return 0
  done
  [ $readable = 0 ] && grep -q "^\[$pid:[^]]*\] Now listening on \[127\.0\.0\.1\]:$port " "$dir/chat/ngircd.log"
}

# Statements of the database's superuser through the socket: the owner's
# account, or root for a folder an older start made (see close_accounts).
admin=$owner
sql() { "$mariadb" --no-defaults --batch --skip-column-names --socket="$socket" -u"$admin" "$@"; }

# Lets the servers open a file per client: the soft open-files limit goes up
# to db_files, as far as the hard limit allows (root may raise that too), for
# the database and the chat server started after it. When it stays short, the
# connections are lowered to fit: mariadbd may keep them (asked for 1000 with
# 1024 files, it keeps 1000, and the clients past its files hang in the
# handshake until their timeout), while a client past max_connections is
# refused at once (error 1040). Sets db_room, the connections the database is
# started with.
db_room=$db_connections
raise_open_files() {
  if [ "$(ulimit -Hn)" -lt "$db_files" ]; then ulimit -Hn "$db_files" 2>/dev/null || true; fi
  local soft=$db_files
  if [ "$(ulimit -Hn)" -lt "$soft" ]; then soft=$(ulimit -Hn); fi
  if [ "$(ulimit -Sn)" -lt "$soft" ]; then ulimit -Sn "$soft"; fi
  if [ "$(ulimit -Sn)" -lt "$db_files" ]; then
    db_room=$(($(ulimit -Sn) - db_files + db_connections))
    if [ "$db_room" -lt 151 ]; then db_room=151; fi
  fi
}

# Each server gets a free port; another program may take it between the choice
# and the server's bind, so a server that ends at once is tried on a new port.
db_port=""
chat_port=""
start_db() {
  # Its own temporary folder: servers set up at the same moment collide in /tmp.
  mkdir -p "$dir/db/tmp" "$files_dir"
  if [ ! -d "$dir/db/data/mysql" ]; then
    "$mariadb_install_db" --no-defaults --datadir="$dir/db/data" --user="$owner" --tmpdir="$dir/db/tmp" \
      --auth-root-authentication-method=socket --auth-root-socket-user="$owner" --skip-test-db \
      > "$dir/db/install.log" 2>&1 ||
      { cat "$dir/db/install.log" >&2; return 1; }
  fi
  local attempt pid answered
  raise_open_files
  for attempt in 1 2 3; do
    db_port=$(free_port)
    "$mariadbd" --no-defaults --datadir="$dir/db/data" --user="$owner" --bind-address=127.0.0.1 \
      --port="$db_port" --socket="$socket" --tmpdir="$dir/db/tmp" --pid-file="$db_pid_file" --skip-name-resolve --skip-log-bin \
      --secure-file-priv="$files_dir" --max-connections="$db_room" \
      --open-files-limit="$(ulimit -Sn)" \
      --innodb-buffer-pool-size=64M --innodb-buffer-pool-dump-at-shutdown=0 --innodb-flush-log-at-trx-commit=2 \
      --innodb-buffer-pool-load-at-startup=0 --log-error="$dir/db/err.log" --character-set-server=latin1 \
      --collation-server=latin1_bin \
      --sql-mode=STRICT_ALL_TABLES,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
      > /dev/null 2>&1 &
    pid=$!
    disown "$pid"  # an attempt killed is said below, not in the shell's notice
    answered=0
    wait_for "$pid" db_answers_on "$db_port" || answered=$?
    [ $answered != 0 ] || return 0
    end_attempt "$pid" mariadbd "$db_argument" "database server" $answered || break
  done
  echo "online-servers: the database server did not start (see $dir/db/err.log)" >&2
  return 1
}

# Says so when server $1 holds $2 clients, fewer than it should.
say_held() {
  if [ "$2" -lt "$db_connections" ]; then
    echo "online-servers: the $1 holds $2 clients, not $db_connections: its open-files limit" \
      "is $(ulimit -Sn) (raise the hard limit, e.g. 'ulimit -Hn $db_files' as root" \
      "or nofile in /etc/security/limits.conf)" >&2
  fi
}

check_connections() { say_held database "$(sql -e "SELECT @@max_connections")"; }

# The superuser is the owner's socket account alone: root@localhost takes socket
# authentication (the owner, when that is root), the owner gets an account of
# its own otherwise, and root's accounts for other hosts and anonymous accounts
# (an older start made root without a password at 127.0.0.1, ::1 and the host
# name) are dropped. Run at every start; nothing changes on a closed folder.
close_accounts() {
  if ! sql -e "DO 0" 2>/dev/null; then
    admin=root
    sql -e "DO 0" 2>/dev/null ||
      { echo "online-servers: the database of $dir does not take $owner's login" >&2; return 1; }
  fi
  local account="'$owner'@'localhost'"
  {
    if [ "$owner" != root ]; then
      echo "CREATE USER IF NOT EXISTS $account IDENTIFIED VIA unix_socket;"
      echo "GRANT ALL PRIVILEGES ON *.* TO $account WITH GRANT OPTION;"
    fi
    cat <<'SQL'
ALTER USER IF EXISTS 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING 'invalid' OR unix_socket;
SELECT GROUP_CONCAT(QUOTE(User), '@', QUOTE(Host)) INTO @open FROM mysql.global_priv
  WHERE (User = 'root' AND Host <> 'localhost') OR User = '';
SET @drop = IF(@open IS NULL, 'DO 0', CONCAT('DROP USER ', @open));
PREPARE drop_open FROM @drop;
EXECUTE drop_open;
DEALLOCATE PREPARE drop_open;
SQL
  } | sql
  admin=$owner
}

# The schema and the account, once per data directory; at every start the
# schema's indexes (a database made before one gets it), a new password and the
# day rows up to a year ahead. The password reaches the server through standard
# input only: a command's arguments are visible to every user.
make_schema() {
  local password=$1 account="'fenzo'@'127.0.0.1'" quoted="'$1'"
  if [ ! -e "$dir/db/schema.done" ]; then
    sql -e "CREATE DATABASE fenzo CHARACTER SET latin1 COLLATE latin1_bin"
    sql fenzo < "$root/data/online/schema.sql"
    local grants
    grants=$(< "$root/data/online/grants.sql")
    grants=${grants//@ACCOUNT@/$account}
    printf '%s\n' "${grants//@PASSWORD@/$quoted}" | sql fenzo
    touch "$dir/db/schema.done"
  fi
  grep '^CREATE INDEX IF NOT EXISTS ' "$root/data/online/schema.sql" | sql fenzo
  sql fenzo <<SQL
ALTER USER $account IDENTIFIED BY '$password';
INSERT IGNORE INTO date (today)
  WITH RECURSIVE day (n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM day WHERE n < 366)
  SELECT DATE_FORMAT(CURDATE() + INTERVAL n DAY, '%d-%m-%Y') FROM day;
SQL
}

# The chat server takes the clients its open files hold: past them each
# accept would fail, and it would try again at once, flooding its log with
# "Too many open files". Past its limit it refuses a client in one line.
start_chat() {
  mkdir -p "$dir/chat"
  local attempt pid answered room=$(($(ulimit -Sn) - chat_own_files))
  if [ "$room" -lt 1 ]; then room=1; fi
  say_held "chat server" "$room"
  for attempt in 1 2 3; do
    chat_port=$(free_port)
    # No pid file of its own (chat.pid holds its pid): started as root, ngircd
    # runs as nobody, who cannot reach a folder under a private home.
    sed -e "s|@CHAT_PORT@|$chat_port|" -e "s|@PID_FILE@||" -e "s|@MAX_CONNECTIONS@|$room|" \
      "$root/data/online/ngircd.conf" > "$dir/ngircd.conf"
    "$ngircd" --nodaemon --config "$dir/ngircd.conf" > "$dir/chat/ngircd.log" 2>&1 &
    pid=$!
    disown "$pid"
    echo $pid > "$chat_pid_file"
    answered=0
    wait_for "$pid" chat_ready "$pid" "$chat_port" || answered=$?
    [ $answered != 0 ] || return 0
    end_attempt "$pid" ngircd "$chat_argument" "chat server" $answered || break
    if listener_inode "$chat_port" > /dev/null; then
      echo "online-servers: another program listens on the chat port $chat_port" >&2
    fi
  done
  echo "online-servers: the chat server did not start (see $dir/chat/ngircd.log)" >&2
  return 1
}

write_config() {
  local db_port=$1 chat_port=$2 password=$3
  mkdir -p "$(dirname "$config")"
  cat > "$config.new" <<EOF
# Settings of the local online servers (scripts/online-servers.sh), whose folder is:
# servers: $dir
db_host = 127.0.0.1
db_port = $db_port
db_alt_host = 127.0.0.1
db_alt_port = $db_port
db_user = fenzo
db_password = $password
db_name = fenzo
chat_host = 127.0.0.1
chat_port = $chat_port
EOF
  chmod 600 "$config.new"
  mv "$config.new" "$config"
}

status() {
  alive "$db_pid_file" mariadbd "$db_argument" && alive "$chat_pid_file" ngircd "$chat_argument" || return 1
  echo "db_socket=$socket"
  echo "db_port=$(setting db_port)"
  echo "chat_port=$(setting chat_port)"
  echo "config=$config"
}

# Stops the caller's servers of the given pid files together (each named by
# three words: pid file, program, argument, as server_pid takes them): each is
# asked to end, and killed when it has not ended within stop_timeout. A pid
# file that names a live process, one left alone, is kept; the others go.
stop_all() {
  local pids=() programs=() arguments=() files=() file pid i args=()
  while [ $# -ge 3 ]; do
    if pid=$(server_pid "$1" "$2" "$3") && ask_to_end "$pid" "$2" "$3"; then
      pids+=("$pid")
      programs+=("$2")
      arguments+=("$3")
    fi
    files+=("$1")
    shift 3
  done
  for i in "${!pids[@]}"; do
    end_server "${pids[$i]}" "${programs[$i]}" "${arguments[$i]}" || true
  done
  for file in "${files[@]}"; do
    if pid=$(pid_in "$file") && read_command_line "$pid"; then continue; fi
    rm -f "$file"
  done
}

case $command in
  start)
    find_programs
    if status > /dev/null; then
      echo "FENZO_ONLINE_CONFIG=$config"
      exit 0
    fi
    stop_all "$db_pid_file" mariadbd "$db_argument" "$chat_pid_file" ngircd "$chat_argument"
    password=$(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    start_db
    close_accounts
    check_connections
    make_schema "$password"
    start_chat
    write_config "$db_port" "$chat_port" "$password"
    echo "FENZO_ONLINE_CONFIG=$config"
    ;;
  status)
    status
    ;;
  stop)
    stop_all "$chat_pid_file" ngircd "$chat_argument" "$db_pid_file" mariadbd "$db_argument"
    ;;
  *)
    echo "usage: $0 start|stop|status [DIR]" >&2
    exit 2
    ;;
esac
