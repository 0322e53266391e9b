#!/usr/bin/env bash
# RVZ benchmark (native Linux, as root): this tool against Dolphin on the simulated GameCube disc.
#
#   bash scripts/bench-rvz.sh [ROUNDS]
#
# Dumps a whole GameCube image from the simulated adapter into a RAM disk mounted at
# /mnt/kavrel-bench-rvz-dolphin (unmounted at the end), then runs ROUNDS rounds (5 by default) of two
# pairs, the first of each pair alternating from round to round so that a machine shared with
# other work slows both alike:
#   kavrel convert disc.iso kavrel.rvz        (128 KiB chunks, Zstandard level 5: the defaults;
#                                              it reads back what it wrote and compares CRC32, MD5
#                                              and SHA-1 before it is done)
#   dolphin-tool convert -f rvz -b 131072 -c zstd -l 5 -i disc.iso -o dolphin.rvz
# and
#   kavrel verify --json dolphin.rvz          (CRC32, MD5 and SHA-1 of the disc)
#   dolphin-tool verify -i dolphin.rvz        (CRC32 and SHA-1)
# and, to tell the format's code from the checks around it, the RVZ writer and reader alone
# (tests/rvz/rvz_tool: the ISO into an RVZ with the same settings, Dolphin's RVZ read through).
# Every run must print the disc's checksums, or the script stops. It prints each run's wall and
# CPU time (user + system, all threads), the medians, both files' sizes and the three ratios,
# with their targets: size <= 1.00, convert time <= 1.0, verify time <= 1.0 (medians of wall time).
# KAVREL_BENCH_NICE=-20 runs every timed run in a session of its own at that niceness (its
# autogroup's too), nearer to a quiet machine. Installs dolphin-emu when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-native.sh"
bench_start bench-rvz "$@"
mnt=/mnt/kavrel-bench-rvz-dolphin
dolphin=/usr/games/dolphin-tool
if [ ! -x "$dolphin" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends dolphin-emu
fi

bench_build bench-rvz kavrel libftdi1_sim rvz_tool
kavrel=$build/bin/kavrel
# The image, both RVZs (as large as the image for a disc of random bytes) and kavrel's temporary file.
bench_ram_disk bench-rvz "$mnt" 5g

LD_LIBRARY_PATH=$build/bin/sim "$kavrel" dump --quiet --method auto "$mnt/disc.iso" >"$work/dump.txt" 2>&1 ||
  { cat "$work/dump.txt"; exit 1; }
export XDG_DATA_HOME=$work/data  # no DATs: the verifications hash and stop there
mkdir -p "$work/dolphin-user"

python3 - "$rounds" "$niceness" "$mnt" "$work" "$kavrel" "$dolphin" "$build/bin/rvz_tool" <<'PY'
import hashlib, os, re, statistics, subprocess, sys, time, zlib
rounds, niceness = int(sys.argv[1]), int(sys.argv[2])
mnt, work, kavrel, dolphin, tool = sys.argv[3:8]
iso = os.path.join(mnt, 'disc.iso')
ours, theirs = os.path.join(mnt, 'kavrel.rvz'), os.path.join(mnt, 'dolphin.rvz')
user = ['-u', os.path.join(work, 'dolphin-user')]

# The disc's checksums, which every run must print.
crc, sha1 = 0, hashlib.sha1()
with open(iso, 'rb') as f:
    while True:
        piece = f.read(8 << 20)
        if not piece:
            break
        crc = zlib.crc32(piece, crc)
        sha1.update(piece)
crc, sha1 = '%08x' % crc, sha1.hexdigest()
size = os.path.getsize(iso)

commands = {
    'kavrel convert': [kavrel, 'convert', '--quiet', '--overwrite', iso, ours],
    'dolphin convert': [dolphin, 'convert'] + user + ['-f', 'rvz', '-b', '131072', '-c', 'zstd', '-l', '5',
                                                     '-i', iso, '-o', theirs],
    'kavrel verify': [kavrel, 'verify', '--json', '--quiet', theirs],
    'dolphin verify': [dolphin, 'verify'] + user + ['-i', theirs],
    'writer alone': [tool, 'write', iso, os.path.join(mnt, 'writer.rvz'), '131072', '5'],
    'reader alone': [tool, 'read', theirs, '/dev/null'],
}
def printed_sums(name, out):
    if name == 'kavrel convert':
        return 'Read back: matches' in out and ('CRC32: ' + crc) in out and ('SHA-1: ' + sha1) in out
    if name in ('dolphin convert', 'writer alone', 'reader alone'):
        return True  # Dolphin's file is checked by both verifications; the tool's by the tests
    if name == 'kavrel verify':
        return ('"crc32":"%s"' % crc) in out and ('"sha1":"%s"' % sha1) in out
    return ('CRC32: ' + crc) in out and ('SHA1: ' + sha1) in out

# In a session of its own at that niceness, its autogroup's too: with the kernel's autogroups a
# niceness counts only within the group.
def at_niceness():
    os.setsid()
    try:
        with open('/proc/self/autogroup', 'w') as f:
            f.write(str(niceness))
    except OSError:
        pass
    os.nice(niceness)

def run(name):
    if name == 'dolphin convert' and os.path.exists(theirs):
        os.remove(theirs)  # Dolphin asks before replacing a file
    start = time.monotonic()
    p = subprocess.Popen(commands[name], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         preexec_fn=at_niceness if niceness else None)
    out = p.stdout.read().decode('utf-8', 'replace')
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    if status != 0 or not printed_sums(name, out):
        sys.exit('bench-rvz.sh: %s failed or printed other checksums:\n%s' % (name, out))
    return wall, usage.ru_utime + usage.ru_stime

pairs = [('kavrel convert', 'dolphin convert'), ('kavrel verify', 'dolphin verify'), ('writer alone', 'reader alone')]
fig = {}
for r in range(rounds):
    for pair in pairs:
        for name in (pair if r % 2 == 0 else pair[::-1]):
            fig[(name, r)] = run(name)
    print('round %d of %d done' % (r + 1, rounds), file=sys.stderr)

names = [n for pair in pairs for n in pair]
cell = lambda w, c: '%6.2f (%5.2f)' % (w, c)
print('RVZ of a GameCube disc from the simulated adapter (%s bytes, CRC32 %s, SHA-1 %s), on a RAM disk;'
      % (format(size, ','), crc, sha1))
print('%d rounds, the first of each pair alternating%s. Seconds, wall (CPU: user + system, all threads).'
      % (rounds, '' if niceness == 0 else ', at niceness %d' % niceness))
print('Machine: %d cores, load average %s as it ended; dolphin-tool of Debian\'s dolphin-emu.'
      % (os.cpu_count(), open('/proc/loadavg').read().split()[0]))
print()
print('round  ' + '  '.join('%-16s' % n for n in names))
for r in range(rounds):
    print('%5d  ' % (r + 1) + '  '.join('%-16s' % cell(*fig[(n, r)]) for n in names))
med = {n: (statistics.median(fig[(n, r)][0] for r in range(rounds)),
           statistics.median(fig[(n, r)][1] for r in range(rounds))) for n in names}
print('median ' + '  '.join('%-16s' % cell(*med[n]) for n in names))
print()
ours_size, theirs_size = os.path.getsize(ours), os.path.getsize(theirs)
rows = [('size: kavrel.rvz / dolphin.rvz', ours_size / theirs_size, 1.00,
         '%s / %s bytes (%.1f%% / %.1f%% of the ISO)' % (format(ours_size, ','), format(theirs_size, ','),
                                                        100 * ours_size / size, 100 * theirs_size / size)),
        ('convert time: kavrel / dolphin', med['kavrel convert'][0] / med['dolphin convert'][0], 1.0,
         'CPU %.2f' % (med['kavrel convert'][1] / med['dolphin convert'][1])),
        ('verify time: kavrel / dolphin', med['kavrel verify'][0] / med['dolphin verify'][0], 1.0,
         'CPU %.2f' % (med['kavrel verify'][1] / med['dolphin verify'][1]))]
print('%-34s %6s  %-7s %s' % ('ratio', 'value', 'target', ''))
for title, value, target, note in rows:
    print('%-34s %6.2f  <= %.2f  %s  %s' % (title, value, target, 'met   ' if value <= target else 'missed', note))
print('%-34s %6.2f  (CPU %.2f; the RVZ writer without the hashing and the read back)'
      % ('writer alone / dolphin convert', med['writer alone'][0] / med['dolphin convert'][0],
         med['writer alone'][1] / med['dolphin convert'][1]))
print('%-34s %6.2f  (CPU %.2f; the RVZ reader without the hashing)'
      % ('reader alone / dolphin verify', med['reader alone'][0] / med['dolphin verify'][0],
         med['reader alone'][1] / med['dolphin verify'][1]))
PY
