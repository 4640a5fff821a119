# Sourced by the scripts (and asked by the tests): where a program they run
# is, whatever the caller's PATH. An ordinary user's PATH has no /usr/sbin,
# where Debian puts the servers, so the system's folders are searched after
# PATH. FENZO_SYSTEM_PATH replaces those folders (a test fakes them away).
fenzo_system_path=${FENZO_SYSTEM_PATH-/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin}

# fenzo_program NAME PACKAGE: prints the path of program NAME; when it is
# nowhere, says so on standard error with the Debian package that brings it
# and returns 1.
fenzo_program() {
  local dir dirs
  IFS=: read -ra dirs <<< "${PATH:-}:$fenzo_system_path"
  for dir in "${dirs[@]}"; do
    if [ -n "$dir" ] && [ -f "$dir/$1" ] && [ -x "$dir/$1" ]; then
      printf '%s\n' "$dir/$1"
      return 0
    fi
  done
  local caller=${0##*/}
  echo "${caller%.sh}: $1 is missing: install the Debian package $2 (scripts/setup.sh installs what the tests need)" >&2
  return 1
}
