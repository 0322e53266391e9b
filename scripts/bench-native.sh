# Sourced by the native benchmarks (bench-verify.sh, bench-rvz.sh), as root: their arguments, the
# native build of what they time, and a RAM disk for the images with a temporary folder beside it.

# bench_start NAME [ROUNDS]: refuses a user other than root and a wrong argument; sets rounds (5 by
# default), niceness (KAVREL_BENCH_NICE, 0 by default) and build (the native build folder).
bench_start() {
  local name=$1
  rounds=${2:-5}
  build=${KAVREL_BUILD_DIR:-$root/build}/native
  if [ "$(id -u)" != 0 ]; then
    echo "$name.sh: run it as root (it mounts a RAM disk and installs packages)" >&2
    exit 1
  fi
  case $rounds in '' | *[!0-9]* | 0) echo "usage: bash scripts/$name.sh [ROUNDS]" >&2; exit 2 ;; esac
  niceness=${KAVREL_BENCH_NICE:-0}
  case $niceness in -[0-9] | -1[0-9] | -20 | [0-9] | 1[0-9]) ;; *) echo "KAVREL_BENCH_NICE: -20 to 19" >&2; exit 2 ;; esac
}

# bench_build NAME TARGET...: configures $build (Release) and builds the targets; NAME names the log.
bench_build() {
  local name=$1
  shift
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
  cmake --build "$build" -j "$(nproc)" --target "$@" >"$build/$name-build.log" 2>&1 ||
    { tail -40 "$build/$name-build.log"; exit 1; }
}

# bench_ram_disk NAME MOUNTPOINT SIZE: a temporary folder, $work, and a tmpfs of SIZE at MOUNTPOINT;
# both go when the script ends.
bench_ram_disk() {
  if mountpoint -q "$2"; then
    echo "$1.sh: $2 is mounted already (another run?); unmount it first" >&2
    exit 1
  fi
  work=$(mktemp -d "/tmp/kavrel-$1.XXXXXX")
  bench_name=$1
  bench_mounted=
  trap bench_cleanup EXIT
  mkdir -p "$2"
  mount -t tmpfs -o "size=$3" "kavrel-$1" "$2"
  bench_mounted=$2
}
bench_cleanup() {
  if [ -n "$bench_mounted" ]; then umount "$bench_mounted" || echo "$bench_name.sh: could not unmount $bench_mounted" >&2; fi
  rm -rf "$work"
}
