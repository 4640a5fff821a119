#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
#   ./test.sh                 everything: fuzz smoke runs (clang, libFuzzer), the data built
#                             twice and compared, then all tests
#   ./test.sh -L picture      one module's tests (ctest arguments), no fuzz stage
set -euo pipefail
# Descriptors inherited from the caller (the lock a landing holds, for one) must not
# pass to the servers started below, which a failed test may leave running.
for fd in $(ls /proc/$$/fd); do
  case $fd in 0 | 1 | 2 | 255) ;; *) eval "exec $fd>&-" ;; esac
done
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
source "$root/scripts/services.sh"

build="$root/build-test"
mkdir -p "$build"
"$root/scripts/build.sh" "$build" -DFENZO_SANITIZE=ON -DFENZO_BENCH=OFF

start_services
trap stop_services EXIT

if [ $# -eq 0 ] && [ -n "$(find "$root/tests" -name 'fuzz_*.cpp' -print -quit)" ]; then
  fuzz="$root/build-fuzz"
  mkdir -p "$fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENZO_SANITIZE=ON \
    -DFENZO_FUZZ=ON -DFENZO_BENCH=OFF > "$fuzz.configure.log" 2>&1 || { cat "$fuzz.configure.log"; exit 1; }
  cmake --build "$fuzz" -j"${FENZO_JOBS:-$(nproc)}" --target fuzz_all
  (cd "$fuzz" && ctest -L fuzz -j"$(nproc)" --output-on-failure)
fi

# The game's data, built twice without network, must come out the same bytes.
if [ $# -eq 0 ]; then
  "$root/scripts/check_data_reproducible.sh"
fi

# The threaded code's test programs, whole, under ThreadSanitizer: the online
# screens, the lobby screen and its rows, the synchronisation (its thread and
# games side by side), the end-of-game statistics, the shared counters, the
# threads' connections, the chat, the registry's workers and the nickname
# worker. Every case of each program runs (each in its process, as ctest runs
# them), so no race hides in a case left off a list.
if [ $# -eq 0 ]; then
  tsan="$root/build-tsan"
  mkdir -p "$tsan"
  cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENZO_TSAN=ON -DFENZO_BENCH=OFF \
    > "$tsan.configure.log" 2>&1 || { cat "$tsan.configure.log"; exit 1; }
  programs="online/online_test_online_screens online/online_test_lobby_screen online/online_test_lobby_rows
    online/online_test_sync_threads online/online_test_sync_games online/online_test_online_stats
    online/online_test_online_counters online/online_test_online_db online/online_test_fenzo_chat
    cardgame/cardgame_test_game_threads cardgame/cardgame_test_nickname_worker"
  targets=""
  for p in $programs; do targets+=" ${p#*/}"; done
  # shellcheck disable=SC2086
  cmake --build "$tsan" -j"${FENZO_JOBS:-$(nproc)}" --target $targets
  cases=""
  for p in $programs; do
    cases+=$("$tsan/tests/$p" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { printf "|%s%s", suite, $1 }')
  done
  (cd "$tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -R "^(${cases#|})\$" -j"$(nproc)" --timeout 600 --output-on-failure)
fi

# What the sanitizers' allocators hide, on a plain build: the main loop giving
# the system heap's free pages back. The benchmarks are built there too (run by
# hand, they are never built otherwise).
if [ $# -eq 0 ]; then
  plain="$root/build-plain"
  mkdir -p "$plain"
  cmake -S "$root" -B "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$plain.configure.log" 2>&1 ||
    { cat "$plain.configure.log"; exit 1; }
  cmake --build "$plain" -j"${FENZO_JOBS:-$(nproc)}" --target framework_test_frame_clock benchmarks
  (cd "$plain" && ctest -R 'TheMainLoopGivesTheSystemHeapsFreePagesBack' --output-on-failure)
fi

cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
