#!/usr/bin/env bash
# Makes a servers' folder the way scripts/online-servers.sh made one before its
# database was closed to other users, and leaves its database stopped:
# mariadb-install-db with --auth-root-authentication-method=normal (root without
# a password at localhost, 127.0.0.1, ::1 and the host name), the folder and
# the socket open to everyone, no folder for file statements, the schema
# without the indexes added since, the game's account with the grants of
# data/online/grants.sql, and one player row ('WIN32kept', 'Kept').
#   make_open_servers_folder.sh DIR REPOSITORY
set -euo pipefail
dir=$1
repo=$2
source "$repo/scripts/programs.sh"
mariadbd=$(fenzo_program mariadbd mariadb-server)
umask 022
mkdir -p "$dir/db/tmp"
mariadb-install-db --no-defaults --datadir="$dir/db/data" --user="$(id -un)" --tmpdir="$dir/db/tmp" \
  --auth-root-authentication-method=normal --skip-test-db > "$dir/db/install.log" 2>&1
"$mariadbd" --no-defaults --datadir="$dir/db/data" --user="$(id -un)" --skip-networking --socket="$dir/db/sock" \
  --tmpdir="$dir/db/tmp" --pid-file="$dir/db/mariadb.pid" --skip-log-bin --log-error="$dir/db/err.log" \
  --character-set-server=latin1 --collation-server=latin1_bin > /dev/null 2>&1 &
server=$!
for i in $(seq 1 400); do
  mariadb-admin --no-defaults --socket="$dir/db/sock" -uroot ping > /dev/null 2>&1 && break
  kill -0 $server 2> /dev/null || { echo "the database did not start" >&2; exit 1; }
  sleep 0.05
done
sql=(mariadb --no-defaults --socket="$dir/db/sock" -uroot)
"${sql[@]}" -e "CREATE DATABASE fenzo CHARACTER SET latin1 COLLATE latin1_bin"
grep -v '^CREATE INDEX ' "$repo/data/online/schema.sql" | "${sql[@]}" fenzo
sed -e "s/@ACCOUNT@/'fenzo'@'127.0.0.1'/g" -e "s/@PASSWORD@/'before'/g" "$repo/data/online/grants.sql" |
  "${sql[@]}" fenzo
"${sql[@]}" fenzo -e "INSERT INTO players (id, name) VALUES ('WIN32kept', 'Kept')"
touch "$dir/db/schema.done"
kill $server
wait $server || true
