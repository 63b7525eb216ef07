#!/usr/bin/env bash
# Only Host/ may include system headers for windows, sound, input, display,
# registry, sockets or POSIX file and clock calls, and only Host/ may open
# files, walk folders or read the environment for the game's code.  Fails
# listing offenders.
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
# The game's own code reaches files, folders and the environment through
# Host/ too (its paths are the game's, its writes atomic): no C file
# opening, no std::filesystem and no environment reads in Source/ and PC/.
calls='(^|[^_[:alnum:]])(std::)?(fopen|getenv|secure_getenv)[[:space:]]*\(|std::filesystem|#[[:space:]]*include[[:space:]]*<filesystem>'
hits=$(git ls-files -- 'Source' 'PC' | grep -E '\.(c|cc|cpp|h|hpp)$' | xargs -r grep -n -E "$calls" || true)
if [ -n "$hits" ]; then
  echo "File or environment calls outside Host/ (use Host/Files, Host/Common):"
  echo "$hits"
  exit 1
fi
echo "platform boundary clean"
