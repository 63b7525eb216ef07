#!/usr/bin/env bash
# Four game programs meet in a lobby on this machine: kt_lobby waits for
# them, sets up a race of computer cars (both lobby options) on a short
# circuit and ends the event; every game must join, race, come back and exit 0.
#   net_game_lobby_test.sh <kt_lobby> <kvolltrenbok> <folder holding Data/>
set -euo pipefail
lobby="$(realpath "$1")"; game="$(realpath "$2")"; data="$(realpath "$3")"
players=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
port=$(( 25000 + ($$ % 5000) ))
"$lobby" --port "$port" --players "$players" --password "meet" --races 1 --options 3 \
  --location 1 --track 3 --laps 1 --timeout 200 >"$work/lobby.log" 2>&1 &
server=$!
sleep 0.3
pids=()
for i in $(seq 1 "$players"); do
  mkdir -p "$work/game$i"
  ( cd "$data" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/game$i" \
      "$game" -nointro -fps 400% -address "127.0.0.1:$port" -password "meet" >"$work/game$i/out.log" 2>&1 ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then echo "FAILED: game $((i + 1)) did not end well"; status=1; fi
done
wait "$server" || { echo "FAILED: the lobby did not complete its event"; status=1; }
cat "$work/lobby.log"
grep -q "event complete" "$work/lobby.log" || status=1
[ "$status" -eq 0 ] && echo "four games met in the lobby, raced and left"
exit $status
