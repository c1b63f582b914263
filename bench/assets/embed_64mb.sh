#!/usr/bin/env bash
# What a 64 MB runtime archive costs the build: a Windows build that embeds 64 MB of random
# bytes as the runtime archive, then the time of the rebuild after the archive changes (new
# table, assembly, library, link). Run by hand: bash bench/assets/embed_64mb.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/bench-embed
blob=$dir/runtime-64mb.tar.gz
mkdir -p $dir
[ -f $blob ] || head -c 67108864 /dev/urandom > $blob
cmake --preset windows -B $dir -DZENDREL_BUILD_TESTS=OFF -DZENDREL_RUNTIME_ARCHIVE=$PWD/$blob >/dev/null
cmake --build $dir --target installer >/dev/null
touch $blob
start=$(date +%s.%N)
cmake --build $dir --target installer >/dev/null
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "rebuild after the 64 MB archive changed: %.2f s\n", b - a }'
printf 'installer.exe: %s bytes\n' "$(stat -c %s $dir/installer.exe)"
tail -n 6 $dir/.ninja_log | awk '{printf "  %6d ms  %s\n", $2 - $1, $4}'
