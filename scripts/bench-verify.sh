#!/usr/bin/env bash
# Verification benchmark (native Linux, as root): prints figures, checks no speed.
#
#   bash scripts/bench-verify.sh [ROUNDS]
#
# Dumps a whole GameCube image from the simulated adapter into a RAM disk mounted at
# /mnt/kavrel-bench-verify, with its record beside it and DATs as large as Redump's (one of them
# listing the disc) in a data folder of its own, then runs ROUNDS rounds (5 by default) of:
#   kavrel verify IMAGE                 CRC32, MD5 and SHA-1, the DAT lookup and the record check
#   dolphin-tool verify -i IMAGE        Dolphin's default: CRC32 and SHA-1 and the disc's structure
#   dolphin-tool verify -a md5 -i IMAGE Dolphin's MD5 alone
#   verify_bench memory                 the three hashes side by side over the image in memory
#                                       (and each alone, and the program's ring fed from memory)
#   verify_bench read IMAGE             the image read in the verification's pieces, hashed by nothing
# one after another, the first of them rotating from round to round, so that a machine shared with
# other work slows each alike. Every run's wall time and CPU time (user + system, all its threads)
# is printed, with the cores the rest of the machine used meanwhile; then the medians, their
# spread, and the ratios. Target: kavrel verify at most 1.0 times Dolphin's default verification.
# KAVREL_BENCH_NICE=-20 runs every timed run in a session of its own at that niceness, the session's
# scheduling group's too (with the kernel's autogroups, a niceness counts only within the group): on
# a machine busy with other work it comes nearer to what a quiet one gives. Installs what it needs
# (the native build's packages, dolphin-emu) with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-native.sh"
bench_start bench-verify "$@"
mnt=/mnt/kavrel-bench-verify
dolphin=/usr/games/dolphin-tool
# COMMAND... at that niceness, in a session (and so an autogroup) of its own.
at_niceness() {
  if [ "$niceness" = 0 ]; then
    "$@"
  else
    setsid -w bash -c 'echo "$0" >/proc/self/autogroup 2>/dev/null; exec nice -n "$0" "$@"' "$niceness" "$@"
  fi
}

pkgs=(cmake make g++ pkg-config googletest libcurl4-openssl-dev libxml2-dev libssl-dev zlib1g-dev libzstd-dev libftdi1-dev
      libsystemd-dev python3 dolphin-emu)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bench_build bench-verify kavrel libftdi1_sim verify_bench
kavrel=$build/bin/kavrel
bench=$build/bin/verify_bench
bench_ram_disk bench-verify "$mnt" 2g
image=$mnt/disc.iso
record=$mnt/disc-dumpinfo.txt

# The image and its record, from the simulated adapter; the checksums every run must agree with.
LD_LIBRARY_PATH=$build/bin/sim "$kavrel" dump --method auto "$image" >"$work/dump.txt" 2>&1 ||
  { cat "$work/dump.txt"; exit 1; }
size=$(stat -c %s "$image")
# (The record's lines end in CR LF, as on Windows.)
crc=$(sed -n 's/^CRC32: \([0-9a-f]*\).*/\1/p' "$record")
md5=$(sed -n 's/^MD5: \([0-9a-f]*\).*/\1/p' "$record")
sha1=$(sed -n 's/^SHA-1: \([0-9a-f]*\).*/\1/p' "$record")
game=$(sed -n 's/^Disc: \([A-Z0-9]\{4\}\).*/\1/p' "$record")
if [ "$size" != 1459978240 ] || [ -z "$crc" ] || [ -z "$md5" ] || [ -z "$sha1" ] || [ -z "$game" ]; then
  echo "bench-verify.sh: the dump gave no whole GameCube image and record" >&2
  cat "$work/dump.txt" "$record" >&2
  exit 1
fi

# DATs as large as Redump's GameCube (about 2,050 discs, every image of the same size, all kept by the
# lookup as the image's possible matches) and Wii (about 3,800) lists; the GameCube one lists the disc.
export XDG_DATA_HOME=$work/data
dats=$XDG_DATA_HOME/kavrel
mkdir -p "$dats"
write_dat() {  # SYSTEM GAMES SERIAL-PREFIX SIZE [the disc's entry]
  awk -v sysname="$1" -v games="$2" -v prefix="$3" -v size="$4" -v disc="${5:-}" 'BEGIN {
    printf "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    printf "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n\t<header>\n\t\t<name>%s</name>\n", sysname
    printf "\t\t<description>%s - Discs (%d) (2024-05-01 12-00-00)</description>\n", sysname, games
    printf "\t\t<version>2024-05-01 12-00-00</version>\n\t\t<date>2024-05-01 12-00-00</date>\n"
    printf "\t\t<author>redump.org</author>\n\t\t<homepage>redump.org</homepage>\n\t\t<url>http://redump.org/</url>\n\t</header>\n"
    if (disc != "") printf "%s", disc
    for (i = 1; i < games; i++) {
      id = sprintf("Z%03X", i); h = ""
      for (j = 0; j < 5; j++) h = h sprintf("%08x", (i * 2654435761 + j * 40503) % 4294967296)
      name = sprintf("Benchmark Filler %04d (USA)", i)
      printf "\t<game name=\"%s\">\n\t\t<category>Games</category>\n\t\t<description>%s</description>\n", name, name
      printf "\t\t<serial>%s-%s-0-USA</serial>\n", prefix, id
      printf "\t\t<rom name=\"%s.iso\" size=\"%s\" crc=\"%s\" md5=\"%s\" sha1=\"%s\"/>\n\t</game>\n", name, size,
             substr(h, 1, 8), substr(h, 9, 32), h
    }
    printf "</datafile>\n"
  }'
}
disc_entry=$(printf '\t<game name="Kavrel Test Disc (USA)">\n\t\t<category>Games</category>\n\t\t<description>Kavrel Test Disc (USA)</description>\n\t\t<serial>DL-DOL-%s-0-USA</serial>\n\t\t<rom name="Kavrel Test Disc (USA).iso" size="%s" crc="%s" md5="%s" sha1="%s"/>\n\t</game>' \
  "$game" "$size" "$crc" "$md5" "$sha1")
write_dat "Nintendo - GameCube" 2050 DL-DOL 1459978240 "$disc_entry"$'\n' >"$dats/Nintendo - GameCube - Discs.dat"
write_dat "Nintendo - Wii" 3800 RVL 4699979776 >"$dats/Nintendo - Wii - Discs.dat"
dolphin_user=$work/dolphin-user
mkdir -p "$dolphin_user"

# The machine's busy time, all cores, in seconds: what the other programs used is its growth during
# a run less the run's own CPU time.
ticks=$(getconf CLK_TCK)
busy() { awk -v t="$ticks" '/^cpu / { printf "%.2f", ($2 + $3 + $4 + $7 + $8 + $9) / t }' /proc/stat; }

# One run: NAME COMMAND...; its output in $work/NAME.out, its figures appended to $work/runs.tsv as
# "round name wall cpu others" (others: cores the rest of the machine used on average meanwhile).
# The verify_bench runs report their own wall and CPU time, without the making of the image.
round=0
run() {
  local name=$1 before after wall u s cpu others status=0
  shift
  before=$(busy)
  { TIMEFORMAT='%3R %3U %3S'; time at_niceness "$@" >"$work/$name.out" 2>&1; } 2>"$work/time" || status=$?
  after=$(busy)
  [ "$status" = 0 ] || { echo "bench-verify.sh: $name failed ($status):" >&2; cat "$work/$name.out" >&2; exit 1; }
  read -r wall u s <"$work/time"
  cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')
  others=$(awk -v a="$after" -v b="$before" -v c="$cpu" -v w="$wall" 'BEGIN { o = (a - b - c) / w; printf "%.2f", o < 0 ? 0 : o }')
  case $name in
    memory | read)
      grep -E '^(side-by-side|[a-z0-9]+-alone|ring-from-memory) ' "$work/$name.out" |
        while read -r piece pw pc; do printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$piece" "$pw" "$pc" "$others"; done \
        >>"$work/runs.tsv" ;;
    *) printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$wall" "$cpu" "$others" >>"$work/runs.tsv" ;;
  esac
}

# What each must print, checked on every run: a run that did less than the whole work counts nothing.
check() {
  local name=$1 out=$work/$1.out ok=1
  case $name in
    kavrel) grep -q "^disc.iso: verified · .* · matches its dump of " "$out" || ok= ;;
    dolphin) grep -qx "CRC32: $crc" "$out" && grep -qx "SHA1: $sha1" "$out" || ok= ;;
    dolphin-md5) grep -qx "$md5" "$out" || ok= ;;
    memory) grep -qx "digests $crc $md5 $sha1" "$out" || ok= ;;
    read) grep -qx "read-bytes $size" "$out" || ok= ;;
  esac
  [ -n "$ok" ] || { echo "bench-verify.sh: $name did not print what it should:" >&2; cat "$out" >&2; exit 1; }
}

names=(kavrel dolphin dolphin-md5 memory read)
one() {
  case $1 in
    kavrel) run kavrel "$kavrel" verify "$image" ;;
    dolphin) run dolphin "$dolphin" verify -u "$dolphin_user" -i "$image" ;;
    dolphin-md5) run dolphin-md5 "$dolphin" verify -u "$dolphin_user" -a md5 -i "$image" ;;
    memory) run memory "$bench" memory ;;
    read) run read "$bench" read "$image" ;;
  esac
  check "$1"
}

: >"$work/runs.tsv"
: >"$work/loads.tsv"
kavrel_line=
dolphin_problems=
for ((round = 1; round <= rounds; round++)); do
  printf '%s\t%s\n' "$round" "$(cut -d' ' -f1 /proc/loadavg)" >>"$work/loads.tsv"
  for ((i = 0; i < ${#names[@]}; i++)); do
    one "${names[(i + round - 1) % ${#names[@]}]}"
  done
  [ -n "$kavrel_line" ] || kavrel_line=$(grep '^disc.iso: ' "$work/kavrel.out")
  [ -n "$dolphin_problems" ] || dolphin_problems=$(sed -n 's/^Summary: //p' "$work/dolphin.out" | paste -sd '|' -)
done

export KB_SIZE=$size KB_ROUNDS=$rounds KB_NICE=$niceness KB_CORES=$(nproc) KB_KAVREL_LINE=$kavrel_line KB_DOLPHIN=$dolphin_problems
export KB_KAVREL_VERSION=$("$kavrel" --version 2>&1 | head -1)
export KB_DOLPHIN_VERSION=$(dpkg-query -W -f '${Version}' dolphin-emu)
export KB_CPU=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
export KB_SHA_NI=no
grep -qw sha_ni /proc/cpuinfo && KB_SHA_NI=yes
python3 - "$work/runs.tsv" "$work/loads.tsv" <<'EOF'
import os, statistics, sys
env = os.environ
size, rounds = int(env["KB_SIZE"]), int(env["KB_ROUNDS"])
fig = {}  # (name, round) -> (wall, cpu, others)
for line in open(sys.argv[1]):
    r, name, wall, cpu, others = line.split()
    fig[(name, int(r))] = (float(wall), float(cpu), float(others))
load = {int(r): l for r, l in (line.split() for line in open(sys.argv[2]))}
R = range(1, rounds + 1)
def col(name, i): return [fig[(name, r)][i] for r in R]
def med(name, i=0): return statistics.median(col(name, i))
def others(r): return statistics.mean(fig[(n, r)][2] for n in ("kavrel", "dolphin", "dolphin-md5", "side-by-side", "read-alone"))

print("Verification of a GameCube image (%s bytes) on a RAM disk (tmpfs), %d round%s; each round runs the"
      % (format(size, ","), rounds, "" if rounds == 1 else "s"))
print("five one after another, the first of them rotating from round to round%s."
      % ("" if env["KB_NICE"] == "0" else ", each at niceness " + env["KB_NICE"]))
print("Machine: %s, %s cores, SHA instructions: %s; shared with other work." % (env["KB_CPU"], env["KB_CORES"], env["KB_SHA_NI"]))
print("kavrel: %s (native, Release); Dolphin: dolphin-tool of Debian's dolphin-emu %s." % (env["KB_KAVREL_VERSION"], env["KB_DOLPHIN_VERSION"]))
print("DATs: GameCube (2,050 discs, this one among them) and Wii (3,800) in $XDG_DATA_HOME/kavrel; the dump's record beside the image.")
print("kavrel verify printed: " + env["KB_KAVREL_LINE"])
print("dolphin-tool verify printed the image's CRC32 and SHA-1; its findings: " + env["KB_DOLPHIN"].replace("|", " / "))
print("(the simulated disc has a header but no file system; Dolphin reads and hashes all of it all the same).")
print()
print("Seconds, wall (CPU: user + system, all threads). load1: the load average as the round began; others: the")
print("cores the rest of the machine kept busy during the round's runs, on average.")
cols = [("kavrel", "kavrel verify"), ("dolphin", "dolphin verify"), ("dolphin-md5", "dolphin -a md5"),
        ("side-by-side", "3 hashes in memory"), ("read-alone", "read alone")]
cell = lambda w, c: "%6.2f (%5.2f)" % (w, c)
print("round  load1  others  " + "  ".join("%-18s" % t for _, t in cols))
for r in R:
    print("%5d  %5s  %6.2f  " % (r, load[r], others(r)) + "  ".join("%-18s" % cell(*fig[(n, r)][:2]) for n, _ in cols))
print("median                " + "  ".join("%-18s" % cell(med(n, 0), med(n, 1)) for n, _ in cols))
print("min-max (wall)        " + "  ".join("%-18s" % ("%5.2f-%5.2f" % (min(col(n, 0)), max(col(n, 0)))) for n, _ in cols))
print()
print("The pieces, medians (over the image in memory, one thread each, in the verification's 4 MiB pieces):")
for n, title in [("crc32-alone", "CRC32 alone"), ("md5-alone", "MD5 alone"), ("sha1-alone", "SHA-1 alone"),
                 ("read-alone", "the file read alone, no hash"), ("side-by-side", "the three side by side"),
                 ("ring-from-memory", "the program's ring fed from memory")]:
    print("  %-36s %6.2f s (%5.2f CPU, %5.0f MB/s by CPU time)" % (title, med(n, 0), med(n, 1), size / 1e6 / med(n, 1)))
parts = sum(med(n, 1) for n in ("crc32-alone", "md5-alone", "sha1-alone", "read-alone"))
print("  the four pieces' CPU added up: %.2f s; kavrel verify's: %.2f s (%.2f times)" % (parts, med("kavrel", 1), med("kavrel", 1) / parts))
print()
def ratio(a, b, i):
    each = [fig[(a, r)][i] / fig[(b, r)][i] for r in R]
    return (med(a, i) / med(b, i), statistics.median(each), min(each), max(each))
print("Ratios of the medians [the same ratio within each round: median, min-max]")
print("%-44s %-26s %s" % ("", "wall", "CPU"))
rows = [("kavrel", "dolphin", "kavrel / dolphin verify (target <= 1.00)"),
        ("kavrel", "dolphin-md5", "kavrel / dolphin verify -a md5"),
        ("kavrel", "side-by-side", "kavrel / the 3 hashes side by side"),
        ("kavrel", "md5-alone", "kavrel / MD5 alone"),
        ("md5-alone", "dolphin", "MD5 alone / dolphin verify")]
for a, b, title in rows:
    print("%-44s %-26s %s" % (title, "%5.2f [%4.2f, %4.2f-%4.2f]" % ratio(a, b, 0), "%5.2f [%4.2f, %4.2f-%4.2f]" % ratio(a, b, 1)))
k = ratio("kavrel", "dolphin", 0)[0]
print()
print("Target: kavrel verify at most 1.0 x Dolphin's default verification (wall, medians): %.2f, %s."
      % (k, "met" if k <= 1.0 else "missed"))
EOF
