#!/usr/bin/env bash
# The cost of saving a dump as RVZ: the native kavrel dumps a GameCube disc from the simulated
# adapter to an .iso and to an .rvz, in alternating rounds, into a RAM disk mounted at
# /mnt/kavrel-bench-rvz (as root; unmounted at the end), and prints for each the time from the last
# packet (the console's tail in, "Writing to disk…" on standard error) to "Finished Extracting Game",
# side by side, with the RVZ's size. A dump to an ISO spends that time forcing the image to the
# disk and writing its record; a dump to RVZ also converts the raw image into the RVZ and reads the
# RVZ back. KAVREL_BENCH_SIM adds simulator settings (sim/README.md) to every run.
#
#   bash scripts/bench-dump-rvz.sh [rounds]    (3 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${KAVREL_BUILD_DIR:-$root/build}/native
rounds=${1:-3}
if [ ! -x "$native/bin/kavrel" ] || [ ! -e "$native/bin/sim/libftdi1.so.2" ]; then
  KAVREL_BUILD_ONLY=native bash "$root/scripts/build.sh"
fi
folder=/mnt/kavrel-bench-rvz
mkdir -p "$folder"
mount -t tmpfs -o size=4g kavrel-bench-rvz "$folder"
trap 'umount "$folder"' EXIT
export KAVREL_BIN=$native/bin KAVREL_BENCH_DIR=$folder KAVREL_ROUNDS=$rounds KAVREL_SIM=${KAVREL_BENCH_SIM:-}
python3 - <<'EOF'
import os, statistics, subprocess, threading, time

bin_dir, folder = os.environ["KAVREL_BIN"], os.environ["KAVREL_BENCH_DIR"]
env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(bin_dir, "sim"),
           KAVREL_SIM_CONFIG=";".join(s for s in ["record=off", os.environ["KAVREL_SIM"]] if s),
           XDG_DATA_HOME=os.path.join(folder, "data"))

def dump(name):
    """One dump; the seconds from "Writing to disk…" to "Finished Extracting Game", and the file's size."""
    image = os.path.join(folder, name)
    p = subprocess.Popen([os.path.join(bin_dir, "kavrel"), "dump", "--method", "auto", image], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8")
    seen = {}
    def watch(stream, text, key):
        for line in stream:
            if line.startswith(text) and key not in seen:
                seen[key] = time.monotonic()
    readers = [threading.Thread(target=watch, args=(p.stderr, "Writing to disk", "last")),
               threading.Thread(target=watch, args=(p.stdout, "Finished Extracting Game", "finished"))]
    for r in readers: r.start()
    p.wait()
    for r in readers: r.join()
    if p.returncode != 0 or len(seen) != 2:
        raise SystemExit(f"kavrel dump {name} failed (exit {p.returncode})")
    size = os.path.getsize(image)
    for leftover in os.listdir(folder):
        if leftover != "data": os.remove(os.path.join(folder, leftover))
    return seen["finished"] - seen["last"], size

iso, rvz = [], []
print(f"{'round':>5}  {'ISO: last packet to Finished':>28}  {'RVZ: last packet to Finished':>28}  {'extra':>7}  RVZ size")
for n in range(1, int(os.environ["KAVREL_ROUNDS"]) + 1):
    first, second = ("disc.iso", "disc.rvz") if n % 2 else ("disc.rvz", "disc.iso")
    runs = {first: dump(first), second: dump(second)}
    iso.append(runs["disc.iso"][0]); rvz.append(runs["disc.rvz"][0])
    size = runs["disc.rvz"][1]
    print(f"{n:>5}  {iso[-1]:>26.3f} s  {rvz[-1]:>26.3f} s  {rvz[-1] - iso[-1]:>5.2f} s  "
          f"{size} bytes ({size * 100 / 1459978240:.1f} % of the disc)")
print(f"{'median':>5}  {statistics.median(iso):>26.3f} s  {statistics.median(rvz):>26.3f} s  "
      f"{statistics.median(rvz) - statistics.median(iso):>5.2f} s")
EOF
