#!/usr/bin/env bash
# Only Host/ may include system headers for windows, sound, input, display,
# registry, sockets or POSIX file and clock calls.  Fails listing offenders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
pattern='#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|curl/[^>"]*|unistd\.h|fcntl\.h|dirent\.h|sys/[^>"]*|netinet/[^>"]*|arpa/[^>"]*|netdb\.h|pthread\.h|time\.h|windows\.h|libav[^>"]*|sndfile\.h)[>"]'
hits=$(git ls-files -- 'Source' 'PC' 'tools' | grep -E '\.(c|cc|cpp|h|hpp)$' | xargs -r grep -n -E "$pattern" || true)
if [ -n "$hits" ]; then
  echo "System headers outside Host/:"
  echo "$hits"
  exit 1
fi
echo "platform boundary clean"
