#!/usr/bin/env bash
# Speed of extraction and backup against the common tools, in one run on one disk:
#   extraction of a runtime-sized archive: extract_bench (Extract) vs GNU tar -xzf vs bsdtar -xf
#   backup of the extracted tree: compress_bench (Compress) vs zip -r -5 vs bsdtar --format zip
# Builds in Release without sanitizers into build/bench and generates the archive there once.
# BENCH_RUNS sets the timed runs of each command (default 5). Run by hand or by `make bench`.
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
cmake --build $dir --target gen_archive extract_bench compress_bench >/dev/null
gen=$PWD/$dir/bench/extract/gen_archive
extract=$PWD/$dir/bench/extract/extract_bench
compress=$PWD/$dir/bench/backup/compress_bench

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

echo "== extraction of $(basename "$archive") ($(stat -c %s "$archive") bytes), $runs runs each"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/extract.json" --prepare "$fresh" \
  -n "extract_bench" "$extract $archive $out $work/extract.log" \
  -n "tar -xzf" "tar -xzf $archive -C $out" \
  -n "bsdtar -xf" "bsdtar -xf $archive -C $out"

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
echo "== backup of the extracted tree ($(find "$tree" -type f | wc -l) files, $(du -sb "$tree" | cut -f1) bytes), $runs runs each"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/backup.json" --prepare "rm -f $work/backup.zip && sync" \
  -n "compress_bench" "$compress $tree $work/backup.zip $work/backup.log" \
  -n "zip -r -5" "cd $tree && zip -r -5 -q $work/backup.zip ." \
  -n "bsdtar --format zip" "cd $tree && bsdtar --format zip -cf $work/backup.zip ."
"$compress" "$tree" "$work/compress.zip" "$work/backup.log"
(cd "$tree" && zip -r -5 -q "$work/zip.zip" .)
(cd "$tree" && bsdtar --format zip -cf "$work/bsdtar.zip" .)
unzip -tq "$work/compress.zip" >/dev/null

python3 - "$work" "$rss_runtime" "$rss_big" <<'EOF'
import json, os, sys
work, rss_runtime, rss_big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def load(name):
    return {r["command"]: r for r in json.load(open(os.path.join(work, name)))["results"]}

def row(name, r, extra=""):
    cpu = r["user"] + r["system"]
    print(f"  {name:<22} {r['mean']:7.3f} s ±{r['stddev']:.3f}  cpu {cpu:7.3f} s (user {r['user']:.3f}, sys {r['system']:.3f}){extra}")

def verdict(ok):
    return "met" if ok else "MISSED"

x = load("extract.json")
d, g, b = x["extract_bench"], x["tar -xzf"], x["bsdtar -xf"]
cpu = lambda r: r["user"] + r["system"]
print("\n== figures: extraction (mean wall, mean CPU)")
row("extract_bench", d)
row("tar -xzf (GNU)", g)
row("bsdtar -xf", b)
wall_ratio = d["mean"] / g["mean"]
cpu_ratio = cpu(d) / cpu(b)
print(f"  wall extract_bench / GNU tar: {wall_ratio:.3f}  (goal <= 1.00: {verdict(wall_ratio <= 1.0)})")
print(f"  CPU  extract_bench / bsdtar:  {cpu_ratio:.3f}  (goal <= 0.80: {verdict(cpu_ratio <= 0.8)})")
print(f"  CPU  extract_bench / GNU tar: {cpu(d) / cpu(g):.3f}")
peak = max(rss_runtime, rss_big)
print(f"  extract_bench peak RSS: {rss_runtime / 1024:.1f} MB (runtime archive), {rss_big / 1024:.1f} MB (one 1 GiB entry)"
      f"  (goal < 16 MB: {verdict(peak < 16 * 1024)})")

z = load("backup.json")
c, i, t = z["compress_bench"], z["zip -r -5"], z["bsdtar --format zip"]
size = {k: os.path.getsize(os.path.join(work, k + ".zip")) for k in ("compress", "zip", "bsdtar")}
print("\n== figures: backup (mean wall, mean CPU, archive size)")
row("compress_bench", c, f"  {size['compress']:>11,} bytes")
row("zip -r -5", i, f"  {size['zip']:>11,} bytes")
row("bsdtar --format zip", t, f"  {size['bsdtar']:>11,} bytes")
time_ratio = c["mean"] / i["mean"]
size_ratio = size["compress"] / size["zip"]
print(f"  wall Compress / zip -r -5: {time_ratio:.3f}  (goal <= 1.00: {verdict(time_ratio <= 1.0)})")
print(f"  size Compress / zip -r -5: {size_ratio:.4f} (goal <= 1.01: {verdict(size_ratio <= 1.01)})")
EOF
