#!/usr/bin/env bash
# Speed of extraction and backup against the common tools, in one run on one disk:
#   extraction of a runtime-sized archive: extract_bench (Extract) vs GNU tar -xzf vs bsdtar -xf
#   backup of the extracted tree: compress_bench (Compress) vs zip -r -5 vs bsdtar --format zip
#   the whole check of the archive in memory that a run makes before the prefix stage: check_bench
#   the trust check of a 16,000-file runtime once the prefix is closed: scan_bench
# Builds in Release without sanitizers into build/bench and generates the archive there once.
# BENCH_RUNS sets the rounds, each timing every command once (default 5). Run by hand or by
# `make bench`.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in hyperfine tar bsdtar zip unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing; run bash scripts/setup.sh" >&2; exit 1; }
done

dir=build/bench
work=$PWD/$dir/work
runs=${BENCH_RUNS:-5}
cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDREL_SANITIZE=OFF -DZENDREL_BUILD_TESTS=OFF \
  -DZENDREL_BUILD_BENCH=ON >/dev/null
cmake --build $dir --target gen_archive extract_bench compress_bench check_bench scan_bench >/dev/null
gen=$PWD/$dir/bench/extract/gen_archive
extract=$PWD/$dir/bench/extract/extract_bench
compress=$PWD/$dir/bench/backup/compress_bench
check=$PWD/$dir/bench/extract/check_bench
scan=$PWD/$dir/bench/security/scan_bench

archive=$PWD/$dir/runtime.tar.gz
if [ ! -f "$archive" ] || [ "$gen" -nt "$archive" ]; then
  "$gen" "$archive.part"
  mv "$archive.part" "$archive"
fi
# One file of 1 GiB: the driver's memory must not grow with an entry's size.
big=$PWD/$dir/big.tar.gz
if [ ! -f "$big" ]; then
  rm -rf "$dir/big" && mkdir -p "$dir/big"
  truncate -s 1G "$dir/big/one-gib.bin"
  tar --format=gnu -czf "$big.part" -C "$dir/big" one-gib.bin
  rm -rf "$dir/big"
  mv "$big.part" "$big"
fi

rm -rf "$work"
mkdir -p "$work"
out=$work/out
fresh="rm -rf $out && sync && mkdir $out"

# Rounds of one run of each command, so that the load of the machine, which drifts, falls on
# all of them alike; hyperfine's own output goes to work/*.txt.
rounds() {  # NAME PREPARE (LABEL COMMAND)...
  local name=$1 prepare=$2
  shift 2
  for ((r = 1; r <= runs; r++)); do
    printf '  round %d of %d\r' "$r" "$runs"
    hyperfine --style basic --runs 1 $([ "$r" = 1 ] && echo --warmup 1) --prepare "$prepare" \
      --export-json "$work/$name-$r.json" "$@" >>"$work/$name.txt"
  done
  echo
}

echo "== extraction of $(basename "$archive") ($(stat -c %s "$archive") bytes), $runs rounds"
rounds extract "$fresh" \
  -n "extract_bench" "$extract $archive $out $work/extract.log" \
  -n "tar -xzf" "tar -xzf $archive -C $out" \
  -n "bsdtar -xf" "bsdtar -xf $archive -C $out"

echo "== whole check of $(basename "$archive") before a run reads, runs or changes anything in the prefix"
"$check" "$archive" $((runs * 2 + 1))

echo "== trust check of Scripts and env with 16,000 files in env, once the prefix is closed"
"$scan" "$work/scan" 16000 $((runs * 2 + 1))
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/scan.json" -n "scan_bench (one check)" \
  "$scan $work/scan 16000 1" >>"$work/scan.txt"
python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"][0]; print("  hyperfine, one check with the process around it: mean %.1f ms +-%.1f" % (r["mean"] * 1000, r["stddev"] * 1000))' "$work/scan.json"
rm -rf "$work/scan"

rss() {  # peak resident set of one extraction, in KB
  rm -rf "$out" && sync
  /usr/bin/time -f %M -o "$work/rss" "$extract" "$1" "$out" "$work/rss.log"
  cat "$work/rss"
}
rss_runtime=$(rss "$archive")
rss_big=$(rss "$big")
rm -rf "$out"

# The tree to back up: what the driver extracted.
tree=$work/tree
"$extract" "$archive" "$tree" "$work/tree.log"
sync
echo
echo "== backup of the extracted tree ($(find "$tree" -type f -printf '%s\n' | awk '{n++; s += $1} END {printf "%d files, %d bytes", n, s}')), $runs rounds"
rounds backup "rm -f $work/backup.zip && sync" \
  -n "compress_bench" "$compress $tree $work/backup.zip $work/backup.log" \
  -n "zip -r -5" "cd $tree && zip -r -5 -q $work/backup.zip ." \
  -n "bsdtar --format zip" "cd $tree && bsdtar --format zip -cf $work/backup.zip ."
"$compress" "$tree" "$work/compress.zip" "$work/backup.log"
(cd "$tree" && zip -r -5 -q "$work/zip.zip" .)
(cd "$tree" && bsdtar --format zip -cf "$work/bsdtar.zip" .)
unzip -tq "$work/compress.zip" >/dev/null

python3 - "$work" "$rss_runtime" "$rss_big" <<'EOF'
import json, os, statistics, sys
work, rss_runtime, rss_big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def load(name):
    runs = {}
    for f in sorted(os.listdir(work)):
        if f.startswith(name + "-") and f.endswith(".json"):
            for r in json.load(open(os.path.join(work, f)))["results"]:
                runs.setdefault(r["command"], []).append(r)
    return {c: {"wall": stats([r["mean"] for r in rs]), "cpu": stats([r["user"] + r["system"] for r in rs]),
                "user": stats([r["user"] for r in rs]), "system": stats([r["system"] for r in rs])}
            for c, rs in runs.items()}

def stats(v):
    return {"median": statistics.median(v), "mean": statistics.mean(v),
            "stddev": statistics.stdev(v) if len(v) > 1 else 0.0, "n": len(v)}

def row(name, r, extra=""):
    w, c = r["wall"], r["cpu"]
    print(f"  {name:<22} wall {w['median']:6.3f} s (mean {w['mean']:.3f} ±{w['stddev']:.3f})"
          f"  cpu {c['median']:6.3f} s (user {r['user']['median']:.3f}, sys {r['system']['median']:.3f}){extra}")

def verdict(ok):
    return "met" if ok else "MISSED"

x = load("extract")
d, g, b = x["extract_bench"], x["tar -xzf"], x["bsdtar -xf"]
wall = lambda r: r["wall"]["median"]
cpu = lambda r: r["cpu"]["median"]
print(f"\n== figures: extraction (medians of {d['wall']['n']} rounds)")
row("extract_bench", d)
row("tar -xzf (GNU)", g)
row("bsdtar -xf", b)
wall_ratio = wall(d) / wall(g)
cpu_ratio = cpu(d) / cpu(b)
print(f"  wall extract_bench / GNU tar: {wall_ratio:.3f}  (goal <= 1.00: {verdict(wall_ratio <= 1.0)})")
print(f"  CPU  extract_bench / bsdtar:  {cpu_ratio:.3f}  (goal <= 0.80: {verdict(cpu_ratio <= 0.8)})")
print(f"  CPU  extract_bench / GNU tar: {cpu(d) / cpu(g):.3f}")
peak = max(rss_runtime, rss_big)
print(f"  extract_bench peak RSS: {rss_runtime / 1024:.1f} MB (runtime archive), {rss_big / 1024:.1f} MB (one 1 GiB entry)"
      f"  (goal < 16 MB: {verdict(peak < 16 * 1024)})")

z = load("backup")
c, i, t = z["compress_bench"], z["zip -r -5"], z["bsdtar --format zip"]
size = {k: os.path.getsize(os.path.join(work, k + ".zip")) for k in ("compress", "zip", "bsdtar")}
print(f"\n== figures: backup (medians of {c['wall']['n']} rounds, archive size)")
row("compress_bench", c, f"  {size['compress']:>11,} bytes")
row("zip -r -5", i, f"  {size['zip']:>11,} bytes")
row("bsdtar --format zip", t, f"  {size['bsdtar']:>11,} bytes")
time_ratio = wall(c) / wall(i)
size_ratio = size["compress"] / size["zip"]
print(f"  wall Compress / zip -r -5: {time_ratio:.3f}  (goal <= 1.00: {verdict(time_ratio <= 1.0)})")
print(f"  size Compress / zip -r -5: {size_ratio:.4f} (goal <= 1.01: {verdict(size_ratio <= 1.01)})")
EOF

# The trees and archives take some 600 MB; the figures stay in work/*.json.
rm -rf "$tree" "$out" "$work"/*.zip
