#!/usr/bin/env bash
# A silent installation as a deployment tool would run it: the Windows build under Wine, the
# token through standard input, into a fresh prefix C:\zendrel-demo of the project's Wine prefix.
# Run a second time, it re-installs and leaves a backup of the first installation.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
wine_start
work=build/demo
mkdir -p "$work"
cp build/windows/installer.exe "$work/installer.exe"
drive_c="$WINEPREFIX/drive_c"
cd "$work"
status=0
printf 'demo-token-0123456789\n' | wine ./installer.exe -batch -keep-log -token-from-stdin -prefix 'C:\zendrel-demo' \
  -host example.valdrum.cloud || status=$?
echo
echo "exit status: $status"
echo "install.log: $PWD/install.log ($(wc -l <install.log) lines)"
echo "installed tree (C:\\zendrel-demo), top level:"
ls -la "$drive_c/zendrel-demo"
if [ -d "$drive_c/zendrel-demo/var/zendrel" ]; then
  echo "backups and service state in var\\zendrel:"
  ls "$drive_c/zendrel-demo/var/zendrel"
fi
exit "$status"
