# Sourced by the Makefile's recipes: the project's Wine prefix and a server kept running for the
# whole test run, so that each Wine process starts in well under a second.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-zendrel}"
export WINEDEBUG=-all
wine_start() {
  # Detached: a persistent server that held the caller's streams would keep a pipe open forever.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  # Wine's own services inherit the first program's streams; start them detached too.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
