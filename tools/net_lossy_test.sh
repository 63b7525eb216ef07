#!/usr/bin/env bash
# Runs a whole lobby event across two network namespaces joined by a veth
# pair, with 5 % of the datagrams towards the games dropped by nftables: the
# lobby server in one namespace, two games (the network test's game side)
# in the other. Needs root, ip and nft; without them it says so and passes.
#   net_lossy_test.sh <kt_lobby> <test_multi>
set -euo pipefail
lobby="$1"; games="$2"
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v nft >/dev/null; then
  echo "lossy network test not run: it needs root, ip and nft"
  exit 0
fi
a="ktlobby$$"; b="ktgames$$"
cleanup() { ip netns del "$a" 2>/dev/null || true; ip netns del "$b" 2>/dev/null || true; }
trap cleanup EXIT
if ! ip netns add "$a" 2>/dev/null || ! ip netns add "$b" 2>/dev/null; then
  echo "lossy network test not run: network namespaces are not available here"
  exit 0
fi
ip link add "va$$" netns "$a" type veth peer name "vb$$" netns "$b"
ip -n "$a" addr add 10.77.0.1/24 dev "va$$"; ip -n "$b" addr add 10.77.0.2/24 dev "vb$$"
ip -n "$a" link set "va$$" up; ip -n "$b" link set "vb$$" up
ip -n "$a" link set lo up; ip -n "$b" link set lo up
# 5 % loss of what reaches the games, and of what reaches the server.
for ns in "$a" "$b"; do
  ip netns exec "$ns" nft -f - <<'NFT'
table inet lossy {
  chain input { type filter hook input priority 0; udp dport 1024-65535 numgen random mod 100 < 5 counter drop; }
}
NFT
done
port=24681
log=$(mktemp)
ip netns exec "$a" "$lobby" --port "$port" --players 2 --password "open sesame" --races 3 \
   --location 2 --track 4 --timeout 120 >"$log" 2>&1 &
server=$!
sleep 0.3
status=0
KT_LOBBY_ADDRESS="10.77.0.1:$port" ip netns exec "$b" "$games" --gtest_filter='Multi.AcrossALossyNetwork' || status=1
wait "$server" || status=1
grep -v "chat from" "$log"
# Every chat line of each game arrived once and in order.
for p in 1 2; do
  if ! grep "chat from player $p: line " "$log" | sed 's/.*line //' | awk -v want=180 '
       { if ($1 != NR) bad = 1 } END { if (bad || NR != want) exit 1 }'; then
    echo "FAILED: the chat lines of player $p did not arrive once each and in order"
    status=1
  else
    echo "the 180 chat lines of player $p arrived once each and in order"
  fi
done
echo "-- datagrams dropped on the way:"
for ns in "$a" "$b"; do ip netns exec "$ns" nft list table inet lossy | grep -o 'packets [0-9]*' || true; done
rm -f "$log"
exit $status
