#!/usr/bin/env python3
"""End-to-end tests of the console program against the simulated adapter: kavrel.exe under Wine, or
the native kavrel, whichever the bin folder holds.

    python3 test_kavrel.py BIN_FOLDER [unittest arguments]

BIN_FOLDER is a build's bin folder. With kavrel.exe there (the Windows build: the simulator is
ftd2xx.dll beside it), WINE and WINEPREFIX come from scripts/wine-env.sh and no display is needed;
each test copies the program (and, unless it tests a missing driver, the DLL) into a folder of its
own under BIN_FOLDER/../console-tmp, so the DATs "beside the program" are that folder's. With kavrel
there (the native build), the program runs where it is with LD_LIBRARY_PATH=BIN_FOLDER/sim (the
simulator's libftdi1.so.2), and each test's folder under console-tmp holds its own XDG_DATA_HOME
(where the DATs live), HOME and TMPDIR.

The whole GameCube image is dumped once (the Auto dump test) and reused by the verification tests;
it goes at the end unless KAVREL_KEEP_TEST_FILES is set. The failing-folder test needs
tests/with-failing-folder.sh (KAVREL_FAILING_*), and the DAT tests tests/with-dat-server.sh
(KAVREL_DAT_SERVER); they skip without them. The native check tests run the program under strace.
KAVREL_SHOW=1 prints, for quoting, what the Auto dump, the JSON verification of the failing folder,
the DAT downloads, the connect failures and the stopped dumps wrote.
"""
import glob
import hashlib
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("KAVREL_BIN", "build/bin"))
del sys.argv[1:2]
# kavrel.exe in the folder: the Windows program under Wine; else the native one.
NATIVE = not os.path.exists(os.path.join(BIN, "kavrel.exe"))
WINE = os.environ.get("WINE", "")
SHOW = bool(os.environ.get("KAVREL_SHOW"))
KEEP = bool(os.environ.get("KAVREL_KEEP_TEST_FILES"))
TMP = os.path.join(os.path.dirname(BIN), "console-tmp")
SEP = "/" if NATIVE else "\\"
# The signals that stop a job: Ctrl+C on Windows; SIGINT, SIGTERM and SIGHUP on Linux.
STOP_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP] if NATIVE else [signal.SIGINT]

# ---- What the program says (the tests' own copies: a change of wording must break a test) ----

DOT = " \u00b7 "
DISC_GAMECUBE = "Disc: GKDE01 \u00b7 Kavrel Test Disc \u00b7 disc 1 \u00b7 revision 0"
DISC_WII = "Disc: RKDE01 \u00b7 Kavrel Test Disc \u00b7 disc 1 \u00b7 revision 0"
NO_DAT = "Redump: no DAT found (kavrel dats fetches them)"
PLEASE_WAIT = "Extracting Game. Please Wait."
FINISHED = "Finished Extracting Game"
GAMECUBE_BYTES = 1459978240
WII_BYTES = 4699979776
BLOCK = 61440


class Sums:
    def __init__(self, crc32, md5, sha1):
        self.crc32, self.md5, self.sha1 = crc32, md5, sha1

    def lines(self):
        return ["CRC32: " + self.crc32, "MD5: " + self.md5, "SHA-1: " + self.sha1]


# The simulated discs' images, as independent tools give them.
GAMECUBE_SUMS = Sums("65ebd819", "be6eba1d701f6b7d8608f815476408c3", "3eabe739dfdeaab8bca9cc1f8d3cb366f764fa5f")
WII_SUMS = Sums("b57800d0", "00a9126703ef1ceab3960304558675dc", "8d85d47d04be7e46642bc25594025bcc98d7c1f4")
OTHER_SUMS = Sums("0badf00d", "00112233445566778899aabbccddeeff", "0123456789abcdef0123456789abcdef01234567")

GAMECUBE_DUMP = [
    "Gamecube Game Selected", PLEASE_WAIT, DISC_GAMECUBE,
    'Auto: a GameCube disc; extracting it as "Gamecube Game"',
] + GAMECUBE_SUMS.lines() + [NO_DAT, FINISHED]

WRONG_DISC = ('kavrel: Wrong Disc: This is a Wii disc, but "Gamecube Game" was chosen. '
              'Extract it as "Wii Single Layer" now?')
STOPPED_DUMP = "kavrel: DVD Stopped: DVD Extract operation stopped"
OPEN_FAILED = "kavrel: USB ERROR: Error: Failed to open USB Kavrel device"
NOT_PLUGGED_IN = ("No Kavrel adapter is plugged in. Check the cable and plug the adapter straight into the PC (not "
                  "through a hub), then try again.")

DUMP_DATE = "2026-12-01 10:00:00 +01:00"
TITLE = "Kavrel Test Disc (USA)"


def record_text(image_name, size, sums):
    """The record an extraction of the image would have written."""
    lines = ["Kavrel DVD Extract Tool 1.1.0", "Date: " + DUMP_DATE, "Method: Gamecube Game", DISC_GAMECUBE,
             "Image: " + image_name, "Size: %d bytes" % size] + sums.lines() + [
        "Extraction time: 24 min 58 s", "Average speed: 0.97 MB/s", "Resends: 0", NO_DAT]
    return "".join(line + "\r\n" for line in lines)


def rom(sums, size=GAMECUBE_BYTES):
    return ('\t\t<rom name="Kavrel Test Disc (USA).iso" size="%d" crc="%s" md5="%s" sha1="%s"/>\n'
            % (size, sums.crc32, sums.md5, sums.sha1))


def dat(game_name, roms, serial=None):
    """A Logiqx DAT as Redump publishes them, of the GameCube, holding one game."""
    return ('<?xml version="1.0"?>\n'
            '<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" '
            '"http://www.logiqx.com/dtds/136/datafile.dtd">\n'
            "<datafile>\n\t<header>\n\t\t<name>Nintendo - GameCube</name>\n"
            "\t\t<version>2026-12-01</version>\n\t</header>\n"
            '\t<game name="%s">\n\t\t<category>Games</category>\n\t\t<description>%s</description>\n'
            % (game_name, game_name)
            + ("\t\t<serial>%s</serial>\n" % serial if serial else "")
            + roms + "\t</game>\n</datafile>\n")


# ---- Paths, files and the program ----

def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unix(path):
    assert path[:2].upper() == "Z:", path
    return path[2:].replace("\\", "/")


def arg(path):
    """A path as the program is given it: Z:\\... under Wine, the absolute path natively."""
    return os.path.abspath(path) if NATIVE else win(path)


def given(path):
    """A path from the wrapper scripts (tests/with-*.sh give Windows paths) as the program is given it."""
    return os.path.abspath(unix(path)) if NATIVE else path


def write(path, data):
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else -1


def folder_state(folder):
    """Every file under `folder` with its size and last write."""
    state = []
    for root, dirs, files in os.walk(folder):
        for name in files:
            st = os.stat(os.path.join(root, name))
            state.append((os.path.relpath(os.path.join(root, name), folder), st.st_size, st.st_mtime_ns))
    return sorted(state)


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def file_sums(path):
    """The MD5 and SHA-1 of a file, as hashlib gives them (each in a thread of its own: hashlib lets
    go of the interpreter while it hashes)."""
    def digest(name, results):
        with open(path, "rb") as f:
            results[name] = hashlib.file_digest(f, name).hexdigest()
    results = {}
    threads = [threading.Thread(target=digest, args=(name, results)) for name in ("md5", "sha1")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return Sums(None, results["md5"], results["sha1"])


def stderr_lines(text):
    """Standard error without Wine's own notes."""
    return [l for l in text.splitlines() if "FS volume label and serial are not available" not in l]


def record_texts(path, prefix=""):
    """The texts of the simulator's record (`<ms> t<thread> <text>`) that start with `prefix`."""
    if not os.path.exists(path):
        return []
    texts = []
    for line in read_text(path).splitlines():
        parts = line.split(" ", 2)
        text = parts[2] if len(parts) == 3 else line
        if text.startswith(prefix):
            texts.append(text)
    return texts


# The simulator's record of the adapter's calls: D2XX's names on Windows, libftdi's on Linux.
CLOSE_CALL = "ftdi_usb_close" if NATIVE else "FT_Close"
CLOSED = CLOSE_CALL + " -> 0"
WRITE_CALL = "ftdi_write_data " if NATIVE else "FT_Write "


def one_byte_writes(record):
    """The host's one-byte writes: (the byte as hex, whether it went out)."""
    writes = []
    for text in record_texts(record, WRITE_CALL):
        byte = text.split(" ")[1]
        if not byte.startswith("len="):
            writes.append((byte, text.endswith(" -> 1") if NATIVE else text.endswith("sent=1")))
    return writes


def bytes_sent(record):
    """The host's one-byte writes, as hex ("22", "aa", "ba")."""
    return [byte for byte, _ in one_byte_writes(record)]


def stop_to_close_ms(record):
    """Milliseconds from the host's stop byte to the adapter's close, by the simulator's clock."""
    at = {}
    for line in read_text(record).splitlines()[1:]:  # after the clock's line
        ms, _, text = line.split(" ", 2)
        if text.startswith(WRITE_CALL + "ba ") or text.startswith(CLOSE_CALL + " "):
            at.setdefault(text.split(" ")[1 if text.startswith(WRITE_CALL) else 0], float(ms))
    return at[CLOSE_CALL] - at["ba"]


class Run:
    def __init__(self, rc, out, err, seconds):
        self.rc, self.out, self.err, self.seconds = rc, out, err, seconds
        self.lines = out.splitlines()
        self.err_lines = stderr_lines(err)

    def __repr__(self):
        return "exit code %s after %.1f s\n--- stdout:\n%s--- stderr:\n%s" % (self.rc, self.seconds, self.out, self.err)


class Program:
    """The program with a folder of its own and the simulated adapter unless `driver` is False (under
    Wine only: natively libftdi is always there, the simulator's): a new folder for the test, gone
    after it, or the `folder` given, made afresh. Under Wine kavrel.exe is copied into it; natively
    it holds the program's XDG_DATA_HOME, HOME and TMPDIR."""

    def __init__(self, test, driver=True, folder=None):
        if folder:
            shutil.rmtree(folder, True)
            os.makedirs(folder)
            self.folder = folder
        else:
            self.folder = tempfile.mkdtemp(prefix=test.id().split(".")[-1] + "-", dir=TMP)
            test.addCleanup(shutil.rmtree, self.folder, True)
        if NATIVE:
            for name in ("data", "home", "tmp"):
                os.mkdir(self.path(name))
            # Where verify reads DATs, and where dats installs them.
            self.dat_folder = self.user_dat_folder = self.path("data", "kavrel")
        else:
            shutil.copy(os.path.join(BIN, "kavrel.exe"), self.folder)
            if driver:
                shutil.copy(os.path.join(BIN, "ftd2xx.dll"), self.folder)
            self.dat_folder = self.folder  # beside the program
            self.user_dat_folder = prefix_dat_folder()
        self.record = os.path.join(self.folder, "sim-record.txt")

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def write_dat(self, name, text):
        os.makedirs(self.dat_folder, exist_ok=True)
        write(os.path.join(self.dat_folder, name), text)

    def environment(self, config, env=None):
        """The test's environment with the simulator's settings; `env`'s items replace it (None: unset)."""
        result = dict(os.environ, KAVREL_SIM_CONFIG=config, KAVREL_SIM_RECORD=arg(self.record))
        if NATIVE:
            result.update(XDG_DATA_HOME=self.path("data"), HOME=self.path("home"), TMPDIR=self.path("tmp"),
                          LD_LIBRARY_PATH=os.path.join(BIN, "sim"))
        for name, value in (env or {}).items():
            if value is None:
                result.pop(name, None)
            else:
                result[name] = value
        return result

    def command(self, args):
        if NATIVE:
            return [os.path.join(BIN, "kavrel")] + args
        return [WINE, win(self.path("kavrel.exe"))] + args

    def start(self, args, config="", stdin=subprocess.DEVNULL, stdout=None, stderr=None, cwd=None, env=None,
              wrapper=()):
        """Starts the program; `wrapper` goes before it on the command line (strace, unshare)."""
        return subprocess.Popen(list(wrapper) + self.command(args), stdin=stdin, stdout=stdout, stderr=stderr,
                                env=self.environment(config, env), cwd=cwd or self.folder)

    def run(self, args, config="", stdin=subprocess.DEVNULL, cwd=None, timeout=600, env=None, wrapper=()):
        """Runs to the end with both outputs into files (Wine may keep a pipe open past the end)."""
        run = self.run_once(args, config, stdin, cwd, timeout, env, wrapper)
        # On a busy machine Wine now and then fails to start a program at all: it ends at once,
        # with no output, before the program ran a line. Every end of kavrel says something.
        if not NATIVE and run.rc != 0 and not run.out and not run.err and run.seconds < 0.5 and stdin is subprocess.DEVNULL:
            print("\n  (Wine did not start kavrel.exe: exit code %d after %.2f s; trying once more)" % (run.rc, run.seconds))
            time.sleep(1)
            run = self.run_once(args, config, stdin, cwd, timeout, env, wrapper)
        return run

    def run_once(self, args, config, stdin, cwd, timeout, env, wrapper):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            began = time.monotonic()
            p = self.start(args, config, stdin, out, err, cwd, env, wrapper)
            rc = p.wait(timeout)
            seconds = time.monotonic() - began
            out.seek(0)
            err.seek(0)
            return Run(rc, out.read().decode("utf-8"), err.read().decode("utf-8"), seconds)

    def records(self, prefix=""):
        return record_texts(self.record, prefix)


class LineReader:
    """Standard output through a pipe, each line with the time it came and whether the program still ran.
    The output ends at the end of the pipe, or once the program has ended and nothing more comes: a
    process that Wine starts for its own session (its services, when the wineserver had to start
    anew) may inherit the pipe and keep it open after the program."""

    def __init__(self, process):
        self.process = process
        self.began = time.monotonic()
        self.lines = []  # (seconds, text, still running)
        self.pending = b""

    def until(self, predicate):
        """Reads lines until one satisfies `predicate`; returns it, or None at the end of output."""
        pipe = self.process.stdout
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                text = raw.decode("utf-8")
                self.lines.append((time.monotonic() - self.began, text, self.process.poll() is None))
                if predicate(text):
                    return text
            if pipe.closed:
                return None
            if select.select([pipe], [], [], 0.2)[0]:
                data = os.read(pipe.fileno(), 65536)
                if data:
                    self.pending += data
                    continue
            elif self.process.poll() is None:
                continue
            pipe.close()  # the end of the pipe, or of the program with nothing more in the pipe
            if self.pending:  # a last line without its line end
                self.pending += b"\n"

    def texts(self):
        return [t for _, t, _ in self.lines]


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def ctrl_c(test, program, args, config="", moment=None, settle=0.0, stop=signal.SIGINT):
    """Starts the program, waits for `moment(reader)` to be true, `settle` seconds more, and sends
    Ctrl+C (under Wine, SIGINT is the console's Ctrl+C), or natively the signal `stop`. The run's
    seconds are counted from the signal to the end."""
    with tempfile.TemporaryFile() as err:
        p = program.start(args, config, stdout=subprocess.PIPE, stderr=err)
        try:
            reader = LineReader(p)
            test.assertTrue(moment(reader), "the moment to stop never came: %s" % reader.texts())
            time.sleep(settle)
            p.send_signal(stop)
            signalled = time.monotonic()
            reader.until(lambda text: False)
            rc = p.wait(30)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        err.seek(0)
        return Run(rc, "".join(t + "\n" for t in reader.texts()), err.read().decode("utf-8"),
                   time.monotonic() - signalled)


class BackgroundRun:
    """The program running on its own, both outputs into files; the signal `stop`, if any, is sent once
    `moment()` is true and `settle` seconds more, and `after()` is called once it has ended (its value
    in `afterwards`). The run's seconds count from the signal, or from the start when none was sent."""

    def __init__(self, program, args, config="", wrapper=(), stop=None, moment=None, settle=0.0, after=None):
        self.program = program
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.began = time.monotonic()
        self.signalled = self.ended = self.afterwards = None
        self.process = program.start(args, config, stdout=self.out, stderr=self.err, wrapper=wrapper)
        self.waiter = threading.Thread(target=self.wait, args=(stop, moment, settle, after), daemon=True)
        self.waiter.start()

    def wait(self, stop, moment, settle, after):
        if stop is not None:
            while self.process.poll() is None and not moment():
                time.sleep(0.05)
            time.sleep(settle)
            if self.process.poll() is None:
                self.signalled = time.monotonic()
                self.process.send_signal(stop)
        self.process.wait()
        self.ended = time.monotonic()
        if after:
            self.afterwards = after()

    def result(self, timeout):
        """The run once it has ended, or been ended after `timeout` seconds more."""
        self.waiter.join(timeout)
        if self.waiter.is_alive():
            self.process.kill()
            self.waiter.join()
        with self.out, self.err:
            self.out.seek(0)
            self.err.seek(0)
            return Run(self.process.returncode, self.out.read().decode("utf-8"), self.err.read().decode("utf-8"),
                       self.ended - (self.signalled or self.began))

    def kill(self):
        if self.waiter.is_alive():
            self.process.kill()
            self.waiter.join()
        self.out.close()
        self.err.close()


# The console's replies are late and no read of the adapter is cut short: a wait for them that did
# not listen for a stop would hold the program for its whole 60 s time-out.
HANDSHAKE_STOP = "reply_delay_ms=5000"
WII_YES_CONFIG = "disc=wii;game_id=RKDE01;record=off"


def wii_yes_arguments(program):
    return ["dump", "--method", "gamecube", "--yes", arg(program.path("wii.iso"))]


class EarlyRuns:
    """Native runs that spend much of their time waiting: a DAT download from a server that falls
    silent (given up after 30 s of silence), and the Wii dump answered --yes, and its image's sums. When
    the whole module runs (load_tests) they start with it and run beside the other tests; a test run
    on its own starts its runs when it takes them."""
    whole_module = False
    runs = {}

    @staticmethod
    def starters():
        """Each run's name and what starts it."""
        def wii_yes():
            program = Program(None, folder=os.path.join(TMP, "wii-yes"))
            image = program.path("wii.iso")
            return BackgroundRun(program, wii_yes_arguments(program), WII_YES_CONFIG,
                                 after=lambda: file_sums(image) if os.path.exists(image) else None)

        starters = {"wii --yes": wii_yes}
        server = os.environ.get("KAVREL_DAT_SERVER")
        for name, scenario, _, _, options in HOSTILE_SERVERS if server else []:
            if "silent" in options:
                starters["dats " + name] = lambda name=name, scenario=scenario, options=options: hostile_run(
                    name, scenario, options, server)
        return starters

    @classmethod
    def start(cls):
        if NATIVE and cls.whole_module:
            cls.runs = {name: start() for name, start in cls.starters().items()}

    @classmethod
    def take(cls, name):
        return cls.runs.pop(name, None) or cls.starters()[name]()

    @classmethod
    def stop(cls):
        for run in cls.runs.values():
            run.kill()
        cls.runs = {}


# ---- The GameCube image, dumped once by Auto ----

class GameCubeDump:
    """The first dump of the run: the Auto dump test checks it, the verification tests reuse the image."""
    done = None

    @classmethod
    def get(cls):
        if cls.done is None:
            cls.done = cls()
        return cls.done

    def __init__(self):
        program = Program(None, folder=os.path.join(TMP, "gamecube-dump"))
        self.folder = program.folder
        self.image = program.path("gamecube.iso")
        self.dump_record = program.path("gamecube-dumpinfo.txt")
        self.sim_record = program.record
        with tempfile.TemporaryFile() as err:
            began = time.monotonic()
            p = program.start(["dump", arg(self.image)], "record=off", stdout=subprocess.PIPE, stderr=err)
            self.reader = LineReader(p)
            self.reader.until(lambda text: False)
            self.rc = p.wait(60)
            self.seconds = time.monotonic() - began
            err.seek(0)
            self.err = err.read().decode("utf-8")
        self.sums = file_sums(self.image) if os.path.exists(self.image) else None

    def usable(self, test):
        if self.rc != 0 or self.sums is None or self.sums.md5 != GAMECUBE_SUMS.md5:
            test.fail("the GameCube image could not be dumped (exit code %s): see the Auto dump test" % self.rc)
        return self.image

    @classmethod
    def remove(cls):
        if cls.done is not None and not KEEP:
            shutil.rmtree(cls.done.folder, True)


def setUpModule():
    os.makedirs(TMP, exist_ok=True)
    if NATIVE:
        for name in ("kavrel", os.path.join("sim", "libftdi1.so.2")):
            if not os.path.exists(os.path.join(BIN, name)):
                raise RuntimeError("%s is not in %s: build the native program and the simulator first" % (name, BIN))
        EarlyRuns.start()
        return
    if not WINE or not os.environ.get("WINEPREFIX"):
        raise RuntimeError("WINE and WINEPREFIX are not set: source scripts/wine-env.sh first")
    # The prefix's own DAT folder would be read by every run: it must hold no DAT.
    for folder in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                         "Kavrel DVD Extract Tool", "DATs")):
        shutil.rmtree(folder)
    # The first program of a Wine session starts Wine's own services; they must not inherit a pipe
    # of a test, or it would stay open after the program.
    subprocess.run([WINE, win(os.path.join(BIN, "kavrel.exe")), "--version"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def tearDownModule():
    EarlyRuns.stop()
    GameCubeDump.remove()
    if not KEEP:
        shutil.rmtree(TMP, True)


# ---- Help and version ----

class Information(unittest.TestCase):
    def test_help_and_version_on_standard_output(self):
        program = Program(self, driver=False)
        cases = [
            (["--version"], ["Kavrel DVD Extract Tool 1.5.0"], True),
            (["--help"], ["Usage: kavrel COMMAND [OPTIONS]"], False),
            (["dump", "--help"], ["Usage: kavrel dump [--method auto|gamecube|wii|wii-dual-layer] [--yes] "
                                  "[--overwrite] [--quiet] IMAGE"], False),
            # --help wins over a wrong option before it
            (["verify", "--bogus", "--help"], ["Usage: kavrel verify [--json] [--quiet] PATH..."], False),
            (["convert", "--help"], ["Usage: kavrel convert [--level N] [--chunk SIZE] [--overwrite] [--quiet] IN OUT"],
             False),
        ]
        for args, expected, whole in cases:
            with self.subTest(args=args):
                run = program.run(args)
                self.assertEqual(run.rc, 0, run)
                self.assertEqual(run.lines if whole else run.lines[:len(expected)], expected, run)
                self.assertEqual(run.err_lines, [], run)


# ---- Wrong command lines ----

class WrongCommandLine(unittest.TestCase):
    def test_exit_code_2_says_why_and_checks_or_writes_nothing(self):
        program = Program(self)
        write(program.path("old.iso"), "an image already there")
        write(program.path("notes.txt"), "not an image")
        os.mkdir(program.path("a folder"))
        os.mkdir(program.path("folder.rvz"))
        new, old, folder = arg(program.path("new.iso")), arg(program.path("old.iso")), arg(program.path("a folder"))
        new_rvz, folder_rvz = arg(program.path("new.rvz")), arg(program.path("folder.rvz"))
        notes, missing = arg(program.path("notes.txt")), arg(program.path("missing.iso"))
        nomatch = arg(program.path("*.nomatch"))
        dump_help, verify_help = "See 'kavrel dump --help'.", "See 'kavrel verify --help'."
        check_help, convert_help = "See 'kavrel check --help'.", "See 'kavrel convert --help'."
        chunks = "(32K, 64K, 128K, 256K, 512K, 1M or 2M)"
        cases = [
            ([], "no command given", "See 'kavrel --help'."),
            (["bogus", new], "unknown command 'bogus'", "See 'kavrel --help'."),
            (["dump"], "no IMAGE given", dump_help),
            (["dump", "--bogus", new], "unknown option '--bogus'", dump_help),
            (["dump", "--json", new], "unknown option '--json'", dump_help),
            (["dump", new, "--method"], "--method needs a value: auto, gamecube, wii or wii-dual-layer", dump_help),
            (["dump", "--method", "floppy", new],
             "unknown --method value 'floppy' (auto, gamecube, wii or wii-dual-layer)", dump_help),
            (["dump", new, arg(program.path("other.iso"))], "more than one IMAGE given", dump_help),
            (["dump", "--yes", old], "IMAGE exists: %s (--overwrite replaces it)" % old, dump_help),
            (["dump", "--overwrite", folder], "IMAGE names a folder: " + folder, dump_help),
            (["check", new], "unexpected argument '%s' (check writes no image; --record FILE names its record)" % new,
             check_help),
            (["check", "--record"], "--record needs a FILE", check_help),
            (["check", "--record", "--yes"], "--record needs a FILE", check_help),
            (["check", "--record", folder], "--record names a folder: " + folder, check_help),
            (["check", "--record", old], "--record exists: %s (--overwrite replaces it)" % old, check_help),
            (["check", "--json"], "unknown option '--json'", check_help),
            (["check", "--method", "floppy"],
             "unknown --method value 'floppy' (auto, gamecube, wii or wii-dual-layer)", check_help),
            (["verify"], "no PATH given", verify_help),
            (["verify", "--yes", notes], "unknown option '--yes'", verify_help),
            (["verify", missing], "no file, folder or match: " + missing, verify_help),
            (["verify", nomatch], "no file, folder or match: " + nomatch, verify_help),
            # one wrong PATH among good ones: none is checked
            (["verify", notes, folder, missing], "no file, folder or match: " + missing, verify_help),
            (["verify", arg(program.path("no folder", "*.iso"))],
             "no file, folder or match: " + arg(program.path("no folder", "*.iso")), verify_help),
            (["convert"], "no IN and OUT given", convert_help),
            (["convert", old], "no OUT given", convert_help),
            (["convert", old, new_rvz, new], "unexpected argument '%s'" % new, convert_help),
            (["convert", old, notes], "OUT's name ends in neither .rvz nor .iso: " + notes, convert_help),
            (["convert", "--chunk", "3M", old, new_rvz], "unknown --chunk value '3M' " + chunks, convert_help),
            (["convert", "--chunk", "48K", old, new_rvz], "unknown --chunk value '48K' " + chunks, convert_help),
            (["convert", "--chunk", "16384", old, new_rvz], "unknown --chunk value '16384' " + chunks, convert_help),
            (["convert", old, new_rvz, "--chunk"], "--chunk needs a SIZE: 32K, 64K, 128K, 256K, 512K, 1M or 2M",
             convert_help),
            (["convert", "--level", "23", old, new_rvz],
             "unknown --level value '23' (0 for no compression, or 1 to 22)", convert_help),
            (["convert", "--level", "--overwrite", old, new_rvz],
             "--level needs a value: 0 for no compression, or 1 to 22", convert_help),
            (["convert", "--level", "5", old, new], "--level is for an RVZ (OUT ends in .iso)", convert_help),
            (["convert", "--json", old, new_rvz], "unknown option '--json'", convert_help),
            (["convert", missing, new_rvz], "IN does not exist: " + missing, convert_help),
            (["convert", folder, new_rvz], "IN names a folder: " + folder, convert_help),
            (["convert", "--overwrite", old, folder_rvz], "OUT names a folder: " + folder_rvz, convert_help),
            (["convert", "--overwrite", old, old], "OUT is IN: %s (IN is never replaced)" % old, convert_help),
            (["convert", notes, old], "OUT exists: %s (--overwrite replaces it)" % old, convert_help),
        ]
        before = folder_state(program.folder)
        for args, why, help_line in cases:
            with self.subTest(args=args):
                run = program.run(args)
                self.assertEqual(run.rc, 2, run)
                self.assertEqual(run.out, "", run)
                self.assertEqual(run.err_lines, ["kavrel: " + why, "kavrel: " + help_line], run)
                self.assertEqual(folder_state(program.folder), before, "a file was written")
                self.assertFalse(os.path.exists(program.record), "the adapter was opened")
        self.assertEqual(read_text(program.path("old.iso")), "an image already there")


# ---- dump ----

class Dump(unittest.TestCase):
    def test_gamecube_disc_by_auto(self):
        dump = GameCubeDump.get()
        if SHOW:
            print("\n--- kavrel dump %s (GameCube, Auto): exit code %d, %.1f s; standard output:"
                  % (arg(dump.image), dump.rc, dump.seconds))
            for text in dump.reader.texts():
                print(text)
            print("--- standard error:\n" + dump.err)
            print("--- the image: %d bytes, MD5 %s; the simulated disc: %d bytes, MD5 %s"
                  % (size_of(dump.image), dump.sums.md5 if dump.sums else "-", GAMECUBE_BYTES, GAMECUBE_SUMS.md5))
        self.assertEqual(dump.rc, 0, dump.err)
        self.assertEqual(dump.reader.texts(), GAMECUBE_DUMP)
        # Each line as it comes: the disc is named long before the end.
        came = {text: running for _, text, running in dump.reader.lines}
        self.assertTrue(came.get(DISC_GAMECUBE), "the disc's line came only at the end: %s" % dump.reader.lines)
        err = stderr_lines(dump.err)
        self.assertEqual([l for l in err if l.startswith("kavrel:")], [], dump.err)
        self.assertIn("Writing to disk\u2026", err)
        # Into a file, the progress figures come a line at most every 10 s.
        figures = [l for l in err if re.match(r"\d+% \u00b7 ", l)]
        self.assertGreater(len(figures), 0, dump.err)
        self.assertLessEqual(len(figures), 1 + int(dump.seconds // 10), dump.err)

        self.assertEqual(size_of(dump.image), GAMECUBE_BYTES)
        self.assertEqual((dump.sums.md5, dump.sums.sha1), (GAMECUBE_SUMS.md5, GAMECUBE_SUMS.sha1))
        record = read_text(dump.dump_record).split("\r\n")
        self.assertEqual(record[-1], "", "the record's last line has no line end")
        record = record[:-1]
        self.assertEqual(len(record), 13, record)
        self.assertEqual(record[0], "Kavrel DVD Extract Tool 1.5.0")
        self.assertTrue(record[1].startswith("Date: 20"), record[1])
        self.assertEqual(record[2:9], ["Method: Gamecube Game", DISC_GAMECUBE, "Image: gamecube.iso",
                                       "Size: 1459978240 bytes"] + GAMECUBE_SUMS.lines())
        self.assertTrue(record[9].startswith("Extraction time: "), record[9])
        self.assertTrue(record[10].startswith("Average speed: ") and record[10].endswith(" MB/s"), record[10])
        self.assertEqual(record[11:], ["Resends: 0", NO_DAT])

        self.assertEqual(record_texts(dump.sim_record, "CONSOLE command"), ["CONSOLE command 22"])
        self.assertEqual(record_texts(dump.sim_record, "CONSOLE done"), ["CONSOLE done"])
        self.assertEqual(record_texts(dump.sim_record, CLOSE_CALL), [CLOSED])
        self.assertEqual(record_texts(dump.sim_record, "VIOLATION"), [])

    def test_wii_disc_as_gamecube_with_yes_gives_a_wii_image(self):
        if NATIVE:  # and the image's sums, as soon as it has ended
            early = EarlyRuns.take("wii --yes")
            program, run, sums = early.program, early.result(600), early.afterwards
        else:
            program = Program(self)
            run, sums = program.run(wii_yes_arguments(program), WII_YES_CONFIG), None
        image = program.path("wii.iso")
        try:
            self.assertEqual(run.rc, 0, run)
            # The log of both runs, as it came: the console cannot take lines back.
            self.assertEqual(run.lines, ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII,
                                         "Wii Game Selected (Single Layer)", PLEASE_WAIT, DISC_WII,
                                         "Single-layer disc: data ends at 4.38 GB"] + WII_SUMS.lines()
                             + [NO_DAT, FINISHED], run)
            self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [WRONG_DISC, "kavrel: --yes: Yes"],
                             run)
            self.assertEqual(size_of(image), WII_BYTES)
            sums = sums or file_sums(image)
            self.assertEqual((sums.md5, sums.sha1), (WII_SUMS.md5, WII_SUMS.sha1))
        finally:
            if os.path.exists(image):
                os.remove(image)
        record = read_text(program.path("wii-dumpinfo.txt")).split("\r\n")
        self.assertEqual(record[2:9], ["Method: Wii Single Layer", DISC_WII, "Image: wii.iso",
                                       "Size: 4699979776 bytes"] + WII_SUMS.lines())
        self.assertEqual(program.records("CONSOLE command"), ["CONSOLE command 22", "CONSOLE command 63"])
        self.assertEqual(program.records(CLOSE_CALL), [CLOSED])

    def test_wii_disc_as_gamecube_without_yes_is_answered_no(self):
        # Standard input that is no console is never read: even a "y" waiting in it is no answer.
        program = Program(self)
        answer = program.path("answer.txt")
        write(answer, "y\r\n")
        for kind in ("nul", "pipe", "file"):
            with self.subTest(stdin=kind):
                if os.path.exists(program.record):
                    os.remove(program.record)
                image = program.path("from-" + kind + ".iso")
                if kind == "pipe":
                    read_end, write_end = os.pipe()
                    os.write(write_end, b"y\r\n")
                    stdin = read_end
                elif kind == "file":
                    stdin = open(answer, "rb")
                else:
                    stdin = subprocess.DEVNULL
                try:
                    run = program.run(["dump", "--method", "gamecube", arg(image)], "disc=wii;game_id=RKDE01",
                                      stdin=stdin)
                finally:
                    if kind == "pipe":
                        os.close(read_end)
                        os.close(write_end)
                    elif kind == "file":
                        stdin.close()
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.lines, ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII], run)
                self.assertEqual(run.err_lines, [WRONG_DISC, "kavrel: No (standard input is no console; "
                                                             "--yes answers Yes)"], run)
                self.assertEqual(size_of(image), -1, "the image of the wrong disc is still there")
                self.assertEqual(size_of(program.path("from-" + kind + "-dumpinfo.txt")), -1)
                self.assertEqual(bytes_sent(program.record), ["22", "aa", "ba"])
                self.assertEqual(program.records("CONSOLE stop at"), ["CONSOLE stop at 1"])
                self.assertEqual(program.records(CLOSE_CALL), [CLOSED])

    def test_wii_disc_as_gamecube_asks_at_a_terminal(self):
        # Standard input and standard error a terminal, as a user at one has them: the question waits
        # for the answer. Yes goes on as "Wii Single Layer" (stopped once it has begun); No ends it.
        if not NATIVE:
            self.skipTest("the question at a terminal is tested with the native program (a pty)")
        program = Program(self)
        for answer in ("y", "n"):
            with self.subTest(answer=answer):
                if os.path.exists(program.record):
                    os.remove(program.record)
                image = program.path("answered-" + answer + ".iso")
                run, screen = self.answer_at_a_terminal(program, image, answer)
                self.assertEqual(run.rc, 1, run)
                asked = WRONG_DISC + " [y/N] " + answer + "\r\n"  # the terminal echoes the answer
                self.assertEqual(screen.count("[y/N]"), 1, screen)
                self.assertTrue(screen.startswith(asked), screen)
                after = screen[len(asked):]
                if answer == "n":
                    self.assertEqual(run.lines, ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII], run)
                    self.assertEqual(after, "", screen)
                    self.assertEqual(bytes_sent(program.record), ["22", "aa", "ba"])
                    self.assertEqual(size_of(image), -1, "the image of the wrong disc is still there")
                else:
                    # (The stop may cut a packet short: its resend's line may follow.)
                    self.assertEqual(run.lines[:7], ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII,
                                                     "Wii Game Selected (Single Layer)", PLEASE_WAIT, DISC_WII,
                                                     "Single-layer disc: data ends at 4.38 GB"], run)
                    self.assertEqual([l for l in run.lines[7:] if not l.startswith("Resending Packet ")], [], run)
                    self.assertEqual(program.records("CONSOLE command"), ["CONSOLE command 22", "CONSOLE command 63"])
                    # At a terminal the progress is one line, rewritten in place and blanked before
                    # the next message.
                    self.assertTrue(after.endswith(STOPPED_DUMP + "\r\n"), screen)
                    progress = after[:-len(STOPPED_DUMP + "\r\n")]
                    self.assertNotIn("\n", progress, screen)
                    shown = progress.split("\r")
                    self.assertEqual(shown[0], "", screen)
                    self.assertTrue(all(re.match(r"\d+% \u00b7 \d+ / 4700 MB", s) for s in shown[1:-2]), screen)
                    self.assertGreaterEqual(len(shown), 5, screen)
                    self.assertEqual((shown[-2].strip(), shown[-1]), ("", ""), screen)
                    if os.path.exists(image):
                        os.remove(image)
                self.assertEqual(size_of(program.path("answered-" + answer + "-dumpinfo.txt")), -1)
                self.assertEqual(program.records(CLOSE_CALL), [CLOSED])

    def answer_at_a_terminal(self, program, image, answer):
        """Runs a GameCube dump of a Wii disc with standard input and standard error on a pty, answers
        the question, and after a Yes stops the run once the Wii dump has begun. Returns the run and
        what the terminal showed (from the question on)."""
        master, slave = pty.openpty()
        screen = bytearray()

        def show():  # the terminal shows whatever comes, or the program would wait for it
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the program and the test have closed the other side
                    return
                if not data:
                    return
                screen.extend(data)

        try:
            p = program.start(["dump", "--method", "gamecube", arg(image)], "disc=wii;game_id=RKDE01",
                              stdin=slave, stdout=subprocess.PIPE, stderr=slave)
        finally:
            os.close(slave)
        reader = threading.Thread(target=show)
        reader.start()
        try:
            self.assertTrue(wait_for(lambda: b"[y/N] " in screen, 30), bytes(screen))
            answered = len(screen)
            os.write(master, answer.encode() + b"\n")
            lines = LineReader(p)
            if answer == "y":
                self.assertTrue(lines.until(lambda text: text.startswith("Single-layer disc")), lines.texts())
                # Stopped once the progress line has been rewritten at least once.
                self.assertTrue(wait_for(lambda: len(re.findall(rb"\r\d+% ", screen[answered:])) >= 2, 30),
                                bytes(screen))
                p.send_signal(signal.SIGINT)
            lines.until(lambda text: False)
            rc = p.wait(30)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            reader.join(10)
            os.close(master)
        text = bytes(screen).decode("utf-8")
        return Run(rc, "".join(t + "\n" for t in lines.texts()), text, 0), text[text.find("kavrel: Wrong Disc"):]

    def test_connect_failures_say_why(self):
        if NATIVE:
            cases = [
                ("no adapter on the bus", "absent=1", [NOT_PLUGGED_IN]),
                ("no adapter at open", "open_error=-3", [NOT_PLUGGED_IN]),
                ("not this user's", "open_error=-4", [
                    "The adapter cannot be opened by this user: the udev rule that gives it to the logged-in user is "
                    "missing. Install the program's .deb package, or copy 60-kavrel.rules to /etc/udev/rules.d, as the "
                    "section \"On Linux\" of the user guide explains; then unplug the adapter, plug it in again and "
                    "try again."]),
                ("in use", "open_error=-5", ["The adapter is in use by another program or driver. Close that program, "
                                             "unplug the adapter, plug it in again and try again."]),
                ("other failure", "open_error=-7", ["libftdi answered \"set baudrate failed\". Unplug the adapter, "
                                                    "plug it in again and try again."]),
            ]
            setup = [
                ("reset", "fail=ftdi_usb_reset@1", "kavrel: USB ERROR: Error: Failed to reset device"),
                ("USB parameters", "fail=ftdi_read_data_set_chunksize@1",
                 "kavrel: USB ERROR: Error: Failed to set USB Parameters."),
            ]
        else:
            cases = [
                ("driver missing", None, ["FTDI's D2XX driver is not installed, or is too old. Install the current one "
                                          "from the \"D2XX Drivers\" page of FTDI's website (ftdichip.com), then try "
                                          "again."]),
                ("no adapter", "absent=1", [NOT_PLUGGED_IN]),
                ("in use", "open_status=3", ["The adapter is in use by another program. Close that program, then try "
                                             "again."]),
                ("other status", "open_status=4", ["FTDI's driver answered with status 4. Unplug the adapter, plug it "
                                                   "in again and try again; if it stays, reinstall FTDI's D2XX "
                                                   "driver."]),
            ]
            setup = [
                ("reset", "fail=FT_ResetDevice@1", "kavrel: USB ERROR: Error: Failed to reset device"),
                ("USB parameters", "fail=FT_SetUSBParameters@1",
                 "kavrel: USB ERROR: Error: Failed to set USB Parameters."),
            ]
        table = [(name, config, [OPEN_FAILED] + ["kavrel: " + l for l in lines], 0) for name, config, lines in cases]
        table += [(name, config, [line], 1) for name, config, line in setup]
        for name, config, expected, closes in table:
            with self.subTest(name):
                program = Program(self, driver=config is not None)
                image = program.path("disc.iso")
                run = program.run(["dump", arg(image)], config or "")
                if SHOW:
                    print("\n--- kavrel dump, %s (%s): exit code %d; standard error:\n%s"
                          % (name, config or "no driver", run.rc, run.err), end="")
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.out, "", run)
                self.assertEqual(run.err_lines, expected, run)
                self.assertEqual(size_of(image), -1)
                self.assertEqual(len(program.records(CLOSE_CALL)), closes)

    def test_stop_signal_stops_the_console_and_keeps_the_acknowledged_blocks(self):
        gamecube = GameCubeDump.get().usable(self)
        program = Program(self)
        image = program.path("stopped.iso")
        for stop in STOP_SIGNALS:
            with self.subTest(stop.name):
                for path in (image, program.record):
                    if os.path.exists(path):
                        os.remove(path)
                run = ctrl_c(self, program, ["dump", arg(image)], "packet_delay_us=1000",
                             lambda reader: reader.until(lambda text: text.startswith("Auto: ")), settle=0.5,
                             stop=stop)
                self.assertEqual(run.rc, 1, run)
                self.assertLess(run.seconds, 5, run)
                self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [STOPPED_DUMP], run)
                # The console heard the stop, and one reply byte more drained what it still sent (none
                # when the stop came between a packet's ACK and the next read).
                sent = bytes_sent(program.record)
                self.assertEqual(sent.count("ba"), 1, sent)
                self.assertIn(len(sent) - sent.index("ba"), (1, 2), sent)
                heard = len(program.records("CONSOLE ack "))
                self.assertEqual(program.records("CONSOLE stop at"), ["CONSOLE stop at %d" % heard])
                texts = program.records()
                self.assertEqual(texts[-1], CLOSED)
                self.assertEqual(program.records(CLOSE_CALL), [CLOSED])
                self.assertEqual(program.records("VIOLATION"), [])
                # The image holds the blocks the program acknowledged, as the console served them; no
                # record. A packet already in when the stop came is written and acknowledged after the
                # stop byte (the byte after it is then "aa", not a resend), and the stopped console no
                # longer counts it.
                acked = len([b for b, went in one_byte_writes(program.record) if b == "aa" and went])
                if SHOW:
                    print("\n--- kavrel dump stopped by %s: exit code %d; bytes sent: %s ... %s (%d in all); "
                          "the console heard %d ACKs; %d blocks acknowledged; the image: %d bytes = %d x %d"
                          % (stop.name, run.rc, " ".join(sent[:3]), " ".join(sent[-4:]), len(sent), heard, acked,
                             size_of(image), size_of(image) // BLOCK, BLOCK))
                self.assertEqual(acked, heard + (sent[-1] == "aa"), sent)
                self.assertGreater(acked, 0)
                self.assertEqual(size_of(image), acked * BLOCK)
                with open(image, "rb") as got, open(gamecube, "rb") as want:
                    self.assertTrue(got.read() == want.read(acked * BLOCK), "the image is not the disc's first blocks")
                self.assertEqual(size_of(program.path("stopped-dumpinfo.txt")), -1)

    def test_stop_signal_during_the_handshake_ends_it_at_once(self):
        # The stop comes while the worker waits for the console's replies: it is heard within one of
        # the adapter's short reads, the console is sent the stop byte as by any stop, no transfer
        # starts, and the image, which holds nothing, goes. A console that misses the stop and would
        # answer a second later gets no ACK: the program has ended by then.
        consoles = [("hears the stop", HANDSHAKE_STOP, ["CONSOLE stop at 0"]),
                    ("misses the stop", "reply_delay_ms=1000;miss_stop_in_replies=1;packets=50;tail=0", [])]
        for stop in STOP_SIGNALS:
            for console, config, console_stop in consoles:
                with self.subTest(stop=stop.name, console=console):
                    program = Program(self)
                    before = sorted(os.listdir(program.folder))
                    run = ctrl_c(self, program, ["dump", arg(program.path("early.iso"))], config,
                                 lambda reader: wait_for(lambda: program.records("CONSOLE command"), 30), settle=0.3,
                                 stop=stop)
                    heard = stop_to_close_ms(program.record)
                    after = sorted(os.listdir(program.folder))
                    if SHOW:
                        print("\n--- kavrel dump stopped by %s during the handshake (a console that %s): exit code "
                              "%d, %.3f s from the signal to the end, %.0f ms from the stop byte to the adapter's "
                              "close; bytes sent: %s; the folder afterwards: %s"
                              % (stop.name, console, run.rc, run.seconds, heard, " ".join(bytes_sent(program.record)),
                                 after))
                    self.assertEqual(run.rc, 1, run)
                    self.assertEqual(run.err_lines[-1:], [STOPPED_DUMP], run)
                    # Within a second by the simulator's clock, from the stop byte to the adapter's close;
                    # the whole process as the test sees it also waits for a loaded machine (the Wii
                    # dump beside it) and, under Wine, for Wine's own end of a process.
                    self.assertLess(heard, 1000, "the program was still waiting for the console's reply")
                    self.assertLess(run.seconds, 2 if NATIVE else 5, run)
                    self.assertEqual(bytes_sent(program.record), ["22", "ba"])
                    self.assertEqual(program.records("CONSOLE stop"), console_stop)
                    self.assertEqual(program.records(CLOSE_CALL), [CLOSED])
                    # No image and no record: only the simulator's own record is new.
                    self.assertEqual(after, sorted(before + ["sim-record.txt"]))

    def test_empty_image_of_a_failed_handshake_is_no_image(self):
        # The console refuses the command: the handshake fails on its own and its image stays, empty.
        # It holds nothing, so the next dump into it needs no --overwrite.
        program = Program(self)
        image = program.path("refused.iso")
        for attempt in ("first", "again"):
            with self.subTest(attempt):
                run = program.run(["dump", arg(image)], "reply1=55")
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.err_lines[-1:], ["kavrel: USB Error: DVD Extract Error. Exiting"], run)
                self.assertEqual(size_of(image), 0)

    def test_standard_output_gone_never_stops_a_dump(self):
        program = Program(self)
        image = program.path("disc.iso")
        cases = ["pipe closed after the first line", "full disk"]
        for case in cases:
            with self.subTest(case):
                for name in ("disc.iso", "disc-dumpinfo.txt", "sim-record.txt"):
                    if os.path.exists(program.path(name)):
                        os.remove(program.path(name))
                if case == "full disk":
                    # Over an older image and its record, as a scheduled dump would go.
                    write(image, "an older image")
                    write(program.path("disc-dumpinfo.txt"), "an older record")
                    with open("/dev/full", "wb") as full, tempfile.TemporaryFile() as err:
                        p = program.start(["dump", "--overwrite", "--quiet", arg(image)], "record=off",
                                          stdout=full, stderr=err)
                        rc = p.wait(120)
                        err.seek(0)
                        err_text = err.read().decode("utf-8")
                    self.assertEqual(stderr_lines(err_text), [], "--quiet prints no progress")
                else:
                    with tempfile.TemporaryFile() as err:
                        p = program.start(["dump", arg(image)], "record=off", stdout=subprocess.PIPE, stderr=err)
                        self.assertEqual(p.stdout.readline(), b"Gamecube Game Selected\n")
                        p.stdout.close()
                        rc = p.wait(120)
                        err.seek(0)
                        err_text = err.read().decode("utf-8")
                    self.assertEqual([l for l in stderr_lines(err_text) if l.startswith("kavrel:")], [], err_text)
                self.assertEqual(rc, 0, err_text)
                self.assertEqual(size_of(image), GAMECUBE_BYTES)
                record = read_text(program.path("disc-dumpinfo.txt")).split("\r\n")
                self.assertEqual(record[5:9], ["Size: 1459978240 bytes"] + GAMECUBE_SUMS.lines())
                self.assertEqual(program.records("CONSOLE done"), ["CONSOLE done"])
                self.assertEqual(program.records(CLOSE_CALL), [CLOSED])
                os.remove(image)


# ---- check: the disc read and checked, no image written ----

def watch_folder(folder, process, expected):
    """The names of files other than `expected` that showed up in `folder` while `process` ran."""
    seen = set()
    while process.poll() is None:
        seen |= set(os.listdir(folder)) - set(expected)
        time.sleep(0.1)
    return seen


# System calls that make, rename, link or remove a name; and the open flags that make or write a file.
NAME_CHANGES = {"creat", "rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "mkdir",
                "mkdirat", "mknod", "mknodat", "unlink", "unlinkat", "rmdir", "truncate"}
WRITING_FLAGS = re.compile(r"\bO_(CREAT|TMPFILE|WRONLY|RDWR|TRUNC)\b")
STRACE_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def traced_file_changes(trace_folder, cwd):
    """From strace's record of each thread (-ff): every open that may make or write a file, and every
    call that changes a name, as (call, paths), whether or not it succeeded. Paths relative to the
    current folder are made whole; the first item is the count of calls read, for a check that the
    trace saw anything at all."""
    calls, changes = 0, []
    for name in sorted(os.listdir(trace_folder)):
        with open(os.path.join(trace_folder, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"(\w+)\((.*)\)\s+=\s", line)
                if not m:
                    continue
                calls += 1
                call, args = m.group(1), m.group(2)
                paths = tuple(os.path.normpath(os.path.join(cwd, p)) for p in STRACE_STRING.findall(args))
                if call in ("open", "openat", "openat2"):
                    if WRITING_FLAGS.search(STRACE_STRING.sub('""', args)):
                        changes.append((call, paths))
                elif call in NAME_CHANGES:
                    changes.append((call, paths))
    return calls, changes


def strace_wrapper(trace_folder):
    """strace, following every thread, each into a file of its own (no call is split across lines)."""
    os.makedirs(trace_folder)
    return ["strace", "-f", "-ff", "--seccomp-bpf", "-qq", "-s", "4096", "-e", "trace=%file,%desc",
            "-o", os.path.join(trace_folder, "thread")]


class Check(unittest.TestCase):
    def run_check(self, program, args, config, record=None):
        """Runs a check and watches what it writes: the files that appeared in the program's folder
        while it ran (under Wine); natively every open for writing and every change of a name, in any
        folder, from strace. Returns the run and what was written but the record, the simulator's own
        record and the terminal."""
        if not NATIVE:
            before = set(os.listdir(program.folder)) | {"sim-record.txt"}
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                p = program.start(args, config, stdout=out, stderr=err)
                # The record is written beside itself and renamed into place.
                names = [os.path.basename(record), os.path.basename(record) + ".part"] if record else []
                appeared = watch_folder(program.folder, p, before | set(names))
                rc = p.wait(120)
                out.seek(0)
                err.seek(0)
                run = Run(rc, out.read().decode("utf-8"), err.read().decode("utf-8"), 0)
            self.assertEqual(set(os.listdir(program.folder)), before | set(names[:1]))
            return run, sorted(appeared)
        if not shutil.which("strace"):
            self.fail("strace is not installed (scripts/setup.sh installs it)")
        trace = program.path("trace")
        run = program.run(args, config, wrapper=strace_wrapper(trace), timeout=300)
        calls, changes = traced_file_changes(trace, program.folder)
        self.assertGreater(calls, 100, "strace saw nothing of the program")
        allowed = {("openat", (program.record,)), ("openat", ("/dev/null",)), ("openat", ("/dev/tty",))}
        if record:
            # The record is written beside itself and renamed into place.
            allowed |= {("openat", (record + ".part",)), ("rename", (record + ".part", record))}
            self.assertIn(("rename", (record + ".part", record)), changes, "strace did not see the record written")
        return run, [c for c in changes if c not in allowed]

    def test_gamecube_disc_without_record_writes_no_file(self):
        program = Program(self)
        run, written = self.run_check(program, ["check", "--quiet"], "record=off")
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(run.lines, GAMECUBE_DUMP, run)
        self.assertEqual(written, [], "a file was written")

    def test_wii_disc_by_auto_restarts_and_writes_only_its_record(self):
        program = Program(self)
        record = program.path("wii-dumpinfo.txt")
        run, written = self.run_check(program, ["check", "--record", arg(record)], "disc=wii;game_id=RKDE01;record=off",
                                      record)
        auto = 'Auto: a Wii disc; extracting it as "Wii Single Layer"'
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(run.lines, ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII, auto,
                                     "Wii Game Selected (Single Layer)", PLEASE_WAIT, DISC_WII, auto,
                                     "Single-layer disc: data ends at 4.38 GB"] + WII_SUMS.lines() + [NO_DAT, FINISHED],
                         run)
        self.assertEqual(program.records("CONSOLE command"), ["CONSOLE command 22", "CONSOLE command 63"])
        self.assertEqual(written, [], "a file was written besides the record")
        lines = read_text(record).split("\r\n")
        self.assertEqual(lines[2:9], ["Method: Wii Single Layer", DISC_WII, "Image: none (checked without saving)",
                                      "Size: 4699979776 bytes"] + WII_SUMS.lines())
        self.assertEqual(lines[12], NO_DAT)

    def test_ctrl_c_writes_no_record_and_leaves_an_existing_one(self):
        program = Program(self)
        record = program.path("disc-dumpinfo.txt")
        write(record, "an earlier record")
        before = folder_state(program.folder)
        run = ctrl_c(self, program, ["check", "--overwrite", "--record", arg(record)], "packet_delay_us=1000",
                     lambda reader: reader.until(lambda text: text.startswith("Auto: ")), settle=0.5)
        self.assertEqual(run.rc, 1, run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [STOPPED_DUMP], run)
        self.assertEqual(program.records(CLOSE_CALL), [CLOSED])
        self.assertEqual([f for f in folder_state(program.folder) if f[0] != "sim-record.txt"],
                         [f for f in before if f[0] != "sim-record.txt"], "a file was written or changed")
        self.assertEqual(read_text(record), "an earlier record")


# ---- dats: Redump's DATs from the stand-in server (tests/with-dat-server.sh) ----

def prefix_dat_folder():
    """The DAT folder of the Wine prefix's profile, where both programs install DATs (Unix path)."""
    found = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local"))
    return os.path.join(found[0], "Kavrel DVD Extract Tool", "DATs") if found else None


# Hostile or broken answers, as the window's tests have them: (name, the server's scenario or a whole
# base address, why for the GameCube, why for the Wii (None: the same), options). "silent": the server
# falls silent and is given up after 30 s of it; "https": the server's address with https:// (the
# server speaks plain HTTP); "offline": run without a network of its own (no name can be looked up,
# and no lookup leaves the machine).
UNSAFE_NAME = "the .dat file in the zip is named with a folder, \"..\" or a character no file name may have"
STOPPED_ANSWERING = "the server 127.0.0.1 stopped answering (nothing for 30 seconds)"
NOT_FOUND_404 = "the server answered 404 Not Found"
HOSTILE_SERVERS = [
    ("host not found", "http://nonexistent.invalid/",
     "the server nonexistent.invalid was not found (no network, or no such server)", None, {"offline"}),
    ("nothing listening", "http://127.0.0.1:1/", "cannot connect to the server 127.0.0.1", None, set()),
    ("HTTP error", "status404", NOT_FOUND_404, None, set()),
    ("server falls silent", "stall", STOPPED_ANSWERING, NOT_FOUND_404, {"silent"}),
    ("server sends nothing", "silent", STOPPED_ANSWERING, NOT_FOUND_404, {"silent"}),
    ("https address of a plain server", "ok", "the secure connection to the server 127.0.0.1 failed", None, {"https"}),
    ("connection dropped", "dropped", "the download was cut short (1000 of 2000 bytes)", None, set()),
    ("too large", "toolarge", "the download is larger than 32 MB", None, set()),
    ("not a zip", "notzip", "the download is not a zip file", None, set()),
    ("zip cut short", "cutshort", "the zip file is cut short", None, set()),
    ("CRC mismatch", "crc", "the .dat file in the zip is damaged (its CRC-32 does not match)", None, set()),
    ("no DAT", "nodat", "the zip file holds no .dat file", None, set()),
    ("name with ..", "dotdot", UNSAFE_NAME, None, set()),
    ("name with a folder", "folder", UNSAFE_NAME, None, set()),
    ("zip bomb", "bomb", "the .dat file in the zip unpacks to far more than a DAT can be (a zip bomb)", None, set()),
    ("DAT not well-formed", "badxml", "the DAT is not well-formed XML (line 31)",
     "the DAT is not well-formed XML (line 25)", set()),
    ("DAT of another system", "othersystem", "the DAT is for \"Sony - PlayStation\", not Nintendo - GameCube",
     "the DAT is for \"Sony - PlayStation\", not Nintendo - Wii", set()),
]
OLD_GAMECUBE_DAT = "Nintendo - GameCube - Datfile (1) (2026-01-01 00-00-00).dat"
OLD_WII_DAT = "Nintendo - Wii - Datfile (1) (2026-01-01 00-00-00).dat"


def old_dat(system):
    """An installed DAT of an earlier day, of `system` (its header's name)."""
    return ("<?xml version=\"1.0\"?>\r\n<datafile>\r\n\t<header>\r\n\t\t<name>%s</name>\r\n\t\t<date>2026-01-01 "
            "00-00-00</date>\r\n\t</header>\r\n\t<game name=\"Old\">\r\n\t\t<rom name=\"Old.iso\" size=\"1\" "
            "crc=\"00000000\"/>\r\n\t</game>\r\n</datafile>\r\n" % system)


def dat_folder_bytes(folder):
    """Every file in the DAT folder: name -> bytes."""
    files = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def hostile_base(server, scenario, options):
    base = scenario if scenario.startswith("http") else server + scenario + "/"
    return "https" + base[len("http"):] if "https" in options else base


def offline_wrapper():
    """The command that runs a program in a network of its own with nothing in it (not even the
    loopback up), or None where this user may not make one."""
    for wrapper in (["unshare", "-n"], ["unshare", "-rn"]):
        try:
            if subprocess.run(wrapper + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return wrapper
        except OSError:
            pass
    return None


def hostile_run(name, scenario, options, server, test=None):
    """One hostile case's download, started: its own program, whose DAT folder holds DATs of an
    earlier day (`folder`, and their bytes in `before`)."""
    folder = os.path.join(TMP, "dats-" + re.sub(r"[^a-z0-9]+", "-", name.lower())) if test is None else None
    program = Program(test, driver=False, folder=folder)
    os.makedirs(program.user_dat_folder)
    write(os.path.join(program.user_dat_folder, OLD_GAMECUBE_DAT), old_dat("Nintendo - GameCube"))
    write(os.path.join(program.user_dat_folder, OLD_WII_DAT), old_dat("Nintendo - Wii"))
    before = dat_folder_bytes(program.user_dat_folder)
    run = BackgroundRun(program, ["dats", "--url", hostile_base(server, scenario, options)],
                        wrapper=offline_wrapper() if "offline" in options else ())
    run.folder, run.before = program.user_dat_folder, before
    return run


class Dats(unittest.TestCase):
    def setUp(self):
        self.server = os.environ.get("KAVREL_DAT_SERVER")
        if not self.server:
            self.skipTest("KAVREL_DAT_SERVER is not set: tests/with-dat-server.sh starts the stand-in for Redump")
        if not NATIVE:
            folder = prefix_dat_folder()
            self.assertIsNotNone(folder, "the Wine prefix has no profile folder")
            self.addCleanup(shutil.rmtree, os.path.dirname(folder), True)

    def test_installed_dats_one_line_each_and_failures_as_the_box_says(self):
        program = Program(self, driver=False)
        folder = program.user_dat_folder
        run = program.run(["dats", "--url", self.server + "ok/"])
        if SHOW:
            print("\n--- kavrel dats --url %sok/: exit code %d; standard output:\n%s--- standard error:\n%s"
                  % (self.server, run.rc, run.out, run.err), end="")
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(run.lines, ["Nintendo - GameCube" + DOT + "DAT of 2026-12-01 10-00-00" + DOT + "3 games",
                                     "Nintendo - Wii" + DOT + "DAT of 2026-12-01 10-00-00" + DOT + "2 games"], run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [], run)
        installed = sorted(os.listdir(folder))
        self.assertEqual(len(installed), 2, installed)

        # A server that answers 404: nothing installed, nothing changed, the box's text on standard error.
        run = program.run(["dats", "--url", self.server + "status404/"])
        if SHOW:
            print("--- kavrel dats --url %sstatus404/: exit code %d; standard output:\n%s--- standard error:\n%s"
                  % (self.server, run.rc, run.out, run.err), end="")
        self.assertEqual(run.rc, 1, run)
        self.assertEqual(run.out, "", run)
        why = "not installed, nothing changed: the server answered 404 Not Found."
        errors = [l for l in run.err_lines if l.startswith("kavrel:")]
        self.assertEqual(errors[:2], ["kavrel: Get Redump DATs: GameCube: " + why, "kavrel: Wii: " + why], run)
        self.assertEqual(sorted(os.listdir(folder)), installed, "a DAT in place changed")

    def test_dat_folder_is_xdg_data_home_or_the_home_folders(self):
        # XDG_DATA_HOME/kavrel; ~/.local/share/kavrel when it is unset, empty or not an absolute path.
        if not NATIVE:
            self.skipTest("the DAT folder of the Wine prefix is tested above")
        served = dat_folder_bytes(given(os.environ["KAVREL_DAT_SERVER_FILES"]))
        for case, value in (("unset", None), ("empty", ""), ("relative", "data"), ("set", "data")):
            with self.subTest(case):
                program = Program(self, driver=False)
                env = {"XDG_DATA_HOME": program.path(value) if case == "set" else value}
                folder = program.path("data", "kavrel") if case == "set" else program.path("home", ".local", "share",
                                                                                           "kavrel")
                run = program.run(["dats", "--url", self.server + "ok/"], env=env)
                self.assertEqual(run.rc, 0, run)
                self.assertEqual(dat_folder_bytes(folder), {
                    "Nintendo - GameCube - Datfile (3) (2026-12-01 10-00-00).dat": served["ok-gc.dat"],
                    "Nintendo - Wii - Datfile (2) (2026-12-01 10-00-00).dat": served["ok-wii.dat"]}, run)
                other = program.path("home" if case == "set" else "data")
                self.assertEqual(os.listdir(other), [], "a DAT went elsewhere too")

    def test_hostile_servers_change_nothing_and_say_why(self):
        # Each: exit code 1, the box's text on standard error for both systems and where the DATs are,
        # and the DATs in place, byte for byte, with nothing beside them.
        if not NATIVE:
            self.skipTest("the window's tests cover these under Wine (DatDownloadHostile)")
        offline = offline_wrapper()
        silent = {case[0]: EarlyRuns.take("dats " + case[0]) for case in HOSTILE_SERVERS if "silent" in case[4]}
        for name, scenario, gamecube, wii, options in HOSTILE_SERVERS:
            with self.subTest(name):
                if "offline" in options and not offline:
                    self.skipTest("no network namespace of its own can be made (unshare -n): the name "
                                  "lookup would leave the machine")
                if "silent" in options:
                    hostile = silent[name]
                else:
                    hostile = hostile_run(name, scenario, options, self.server, self)
                run = hostile.result(120)
                if SHOW and name in ("host not found", "server sends nothing", "zip bomb"):
                    print("\n--- kavrel dats (%s): exit code %d after %.1f s; standard error:\n%s"
                          % (name, run.rc, run.seconds, run.err), end="")
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.out, "", run)
                kept = "not installed, nothing changed: "
                self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [
                    "kavrel: Get Redump DATs: GameCube: " + kept + gamecube + ".",
                    "kavrel: Wii: " + kept + (wii or gamecube) + ".",
                    "kavrel: ",
                    "kavrel: The Redump check reads the DATs in " + hostile.folder + "."], run)
                self.assertEqual(dat_folder_bytes(hostile.folder), hostile.before)
                if "silent" in options:
                    self.assertGreaterEqual(run.seconds, 29.5, "given up before 30 s of silence")
                    self.assertLess(run.seconds, 60, run)

    def test_ctrl_c_stops_the_download_and_changes_nothing(self):
        program = Program(self, driver=False)
        folder = program.user_dat_folder
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = program.start(["dats", "--url", self.server + "slow/"], stdout=out, stderr=err)
            time.sleep(2)
            p.send_signal(signal.SIGINT)
            rc = p.wait(30)
            err.seek(0)
            errors = [l for l in stderr_lines(err.read().decode("utf-8")) if l.startswith("kavrel:")]
        self.assertEqual(rc, 1)
        self.assertEqual(errors[:1], ["kavrel: Get Redump DATs: The download of Redump's DATs was stopped. The DATs in "
                                      "place are unchanged."])
        self.assertFalse(os.path.exists(folder) and os.listdir(folder), "a DAT was installed")


# ---- verify ----

class Verify(unittest.TestCase):
    def test_paths_files_wildcards_and_folders(self):
        program = Program(self, driver=False)
        files = program.path("files")
        os.makedirs(os.path.join(files, "sub"))
        for name, content in [("a.iso", "abc"), ("b.bin", "not an image\r\n"), ("Disc 2.iso", "2"),
                              ("Disc 10.iso", ""), ("a-dumpinfo.txt", "a record"), ("sub/c.iso", "c")]:
            write(os.path.join(files, name), content)
        before = folder_state(files)
        folder = arg(files)
        inside = folder + SEP
        cases = [
            # a folder: every file but the records, not its subfolders, in name order
            ([folder], [inside + "a.iso", inside + "b.bin", inside + "Disc 2.iso", inside + "Disc 10.iso"]),
            ([inside], [inside + "a.iso", inside + "b.bin", inside + "Disc 2.iso", inside + "Disc 10.iso"]),
            ([inside + "*.iso"], [inside + "a.iso", inside + "Disc 2.iso", inside + "Disc 10.iso"]),
            ([inside + "Disc ?.iso"], [inside + "Disc 2.iso"]),
            # relative to the current folder, as given
            (["b.bin", "Disc *.iso"], ["b.bin", "Disc 2.iso", "Disc 10.iso"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                run = program.run(["verify", "--json"] + args, cwd=files)
                self.assertEqual(run.rc, 0, run)
                self.assertEqual([json.loads(line)["file"] for line in run.lines], expected, run)
        run = program.run(["verify", "--quiet", inside + "Disc *.iso", inside + "a.iso"])
        self.assertEqual(run.lines, [
            "Disc 2.iso: not a disc image (no GameCube or Wii header; 1 bytes)",
            "Disc 10.iso: not a disc image (no GameCube or Wii header; 0 bytes)",
            "a.iso: not a disc image (no GameCube or Wii header; 3 bytes)",
            "3 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
            "3 not disc images"], run)
        self.assertEqual((run.rc, run.err_lines), (0, []), run)
        self.assertEqual(json.loads(program.run(["verify", "--json", inside + "b.bin"]).out),
                         {"file": inside + "b.bin", "size": 14, "verdict": "not_an_image", "record": "none"})
        # A folder with no file but records is a folder all the same: nothing to check.
        empty = program.path("records only")
        os.mkdir(empty)
        write(os.path.join(empty, "x-dumpinfo.txt"), "a record")
        run = program.run(["verify", arg(empty)])
        self.assertEqual(run.lines, ["0 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, "
                                     "0 unreadable"], run)
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(folder_state(files), before, "a file was written")

    def test_images_that_are_all_fine(self):
        # A verified image, one the DAT does not list, one without a DAT: none is a failure. The text
        # of the first; the verdicts of all three.
        gamecube = GameCubeDump.get().usable(self)
        cases = [
            ("listed", dat(TITLE, rom(OTHER_SUMS) + rom(GAMECUBE_SUMS), "DL-DOL-GKDE-0-USA"), "verified", [
                "Disc 1.iso: verified" + DOT + TITLE + DOT + "matches its dump of 2026-12-01",
                "notes.txt: not a disc image (no GameCube or Wii header; 14 bytes)",
                "2 images: 1 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
                "1 not a disc image"]),
            ("not listed", dat("Other Disc (USA)", rom(OTHER_SUMS), "DL-DOL-GOTE-0-USA"), "not_in_dat", None),
            ("no DAT", None, "no_dat", None),
        ]
        for name, dat_text, verdict, text in cases:
            with self.subTest(name):
                program = Program(self, driver=False)
                if dat_text:
                    program.write_dat("GameCube.dat", dat_text)
                images = program.path("images")
                os.mkdir(images)
                link_or_copy(gamecube, os.path.join(images, "Disc 1.iso"))
                write(os.path.join(images, "Disc 1-dumpinfo.txt"),
                      record_text("Disc 1.iso", GAMECUBE_BYTES, GAMECUBE_SUMS))
                write(os.path.join(images, "notes.txt"), "not an image\r\n")
                paths = [arg(images) + SEP + "*.iso", arg(os.path.join(images, "notes.txt"))]
                if text:
                    run = program.run(["verify", "--quiet"] + paths)
                    self.assertEqual(run.lines, text, run)
                    self.assertEqual(run.rc, 0, run)
                run = program.run(["verify", "--json", "--quiet"] + paths)
                self.assertEqual(run.rc, 0, run)
                expected = {"file": arg(images) + SEP + "Disc 1.iso", "size": GAMECUBE_BYTES, "format": "iso",
                            "crc32": GAMECUBE_SUMS.crc32,
                            "md5": GAMECUBE_SUMS.md5, "sha1": GAMECUBE_SUMS.sha1, "verdict": verdict,
                            "record": "matches", "record_date": "2026-12-01"}
                if verdict == "verified":
                    expected["title"] = TITLE
                self.assertEqual([json.loads(l) for l in run.lines],
                                 [expected, {"file": paths[1], "size": 14, "verdict": "not_an_image", "record": "none"}],
                                 run)

    def test_failing_folder_as_text_and_json(self):
        source = os.environ.get("KAVREL_FAILING_SOURCE")
        folder = os.environ.get("KAVREL_FAILING_FOLDER")
        failing = os.environ.get("KAVREL_FAILING_FILE")
        failing_at = os.environ.get("KAVREL_FAILING_AT")
        if not (source and folder and failing and failing_at):
            self.skipTest("KAVREL_FAILING_FOLDER is not set: tests/with-failing-folder.sh mounts it (FUSE, as root)")
        gamecube = GameCubeDump.get().usable(self)
        program = Program(self, driver=False)
        program.write_dat("GameCube.dat", dat(TITLE, rom(GAMECUBE_SUMS), "DL-DOL-GKDE-0-USA"))
        src = unix(source)
        folder = given(folder)
        made = ["Disc 1.iso", "Disc 1-dumpinfo.txt", "Disc 2.iso", "Disc 2-dumpinfo.txt", failing, "notes.txt"]
        self.addCleanup(lambda: [os.remove(os.path.join(src, n)) for n in made if os.path.exists(os.path.join(src, n))])
        link_or_copy(gamecube, os.path.join(src, "Disc 1.iso"))
        write(os.path.join(src, "Disc 1-dumpinfo.txt"), record_text("Disc 1.iso", GAMECUBE_BYTES, GAMECUBE_SUMS))
        with open(gamecube, "rb") as f:
            start = f.read(2 * int(failing_at))
        write(os.path.join(src, "Disc 2.iso"), start[:8 << 20])
        write(os.path.join(src, "Disc 2-dumpinfo.txt"), record_text("Disc 2.iso", GAMECUBE_BYTES, GAMECUBE_SUMS))
        write(os.path.join(src, failing), start)
        write(os.path.join(src, "notes.txt"), "not an image\r\n")
        before = folder_state(src)

        text = program.run(["verify", folder])
        json_run = program.run(["verify", "--json", folder])
        if SHOW:
            print("\n--- kavrel verify %s: exit code %d; standard output:\n%s" % (folder, text.rc, text.out))
            print("--- kavrel verify --json %s: exit code %d; standard output:\n%s"
                  % (folder, json_run.rc, json_run.out))
        # The system's text of the read's error: EIO's natively; under Wine, ERROR_NOT_READY's.
        error = "Input/output error." if NATIVE else "Not ready."
        self.assertEqual(text.lines, [
            "Disc 1.iso: verified" + DOT + TITLE + DOT + "matches its dump of 2026-12-01",
            "Disc 2.iso: bad dump" + DOT + TITLE + " has other checksums" + DOT
            + "changed since its dump of 2026-12-01 (size, CRC32, MD5, SHA-1)",
            failing + ": couldn't read: " + error,
            "notes.txt: not a disc image (no GameCube or Wii header; 14 bytes)",
            "4 images: 1 verified, 0 bad dumps, 0 not in the DAT, 1 changed since its record, 1 unreadable, "
            "1 not a disc image"], text)
        self.assertEqual(text.rc, 1, text)

        part = Sums("%08x" % zlib.crc32(start[:8 << 20]), hashlib.md5(start[:8 << 20]).hexdigest(),
                    hashlib.sha1(start[:8 << 20]).hexdigest())
        objects = []
        for line in json_run.lines:
            objects.append(json.loads(line))
            self.assertIsInstance(objects[-1], dict, line)
        self.assertEqual(objects, [
            {"file": folder + SEP + "Disc 1.iso", "size": GAMECUBE_BYTES, "format": "iso", "crc32": GAMECUBE_SUMS.crc32,
             "md5": GAMECUBE_SUMS.md5, "sha1": GAMECUBE_SUMS.sha1, "verdict": "verified", "title": TITLE,
             "record": "matches", "record_date": "2026-12-01"},
            {"file": folder + SEP + "Disc 2.iso", "size": 8 << 20, "format": "iso", "crc32": part.crc32, "md5": part.md5,
             "sha1": part.sha1, "verdict": "bad_dump", "title": TITLE, "record": "changed",
             "record_date": "2026-12-01", "record_changed": ["size", "CRC32", "MD5", "SHA-1"]},
            {"file": folder + SEP + failing, "size": 2 * int(failing_at), "format": "iso", "verdict": "unreadable",
             "record": "none", "error": error},
            {"file": folder + SEP + "notes.txt", "size": 14, "verdict": "not_an_image", "record": "none"},
        ], json_run)
        self.assertEqual(json_run.rc, 1, json_run)
        self.assertEqual(folder_state(src), before, "a file was written")

    def slow_images(self, program, count):
        """`count` images of their own (GameCube block 0, then 256 MiB of zeros: sparse, but hashed whole
        like any image), never read since their last write, and a check of which were read since."""
        with open(GameCubeDump.get().usable(self), "rb") as f:
            block0 = f.read(BLOCK)
        images = program.path("images")
        os.mkdir(images)
        paths = [os.path.join(images, "Disc %d.iso" % i) for i in range(1, count + 1)]
        for path in paths:
            with open(path, "wb") as f:
                f.write(block0)
                f.truncate(256 << 20)
            os.utime(path, (1000000000, time.time()))  # read since: the next read sets the access time
        probe = paths[-1] + ".probe"
        write(probe, "x")
        os.utime(probe, (1000000000, time.time()))
        with open(probe, "rb") as f:
            f.read()
        atime_works = os.stat(probe).st_atime > 1000000000
        os.remove(probe)

        def unread():
            if not atime_works:
                return None
            return [os.path.basename(p) for p in paths if os.stat(p).st_atime == 1000000000]
        return images, unread

    def assert_not_read(self, unread, names):
        left = unread()
        if left is None:
            print("the file system keeps no access times: which images were read is not checked")
        else:
            self.assertLessEqual(set(names), set(left), "it went on verifying")

    def test_standard_output_gone_stops_at_once_and_quietly(self):
        # The program learns that its output went away at the next line it writes: after the second image
        # when the reader quits after the first line, after the first on a full disk. No image after it is read.
        program = Program(self, driver=False)
        images, unread = self.slow_images(program, 4)
        for mode in (["--json"], []):
            for case, left in (("pipe closed after the first line", ["Disc 3.iso", "Disc 4.iso"]),
                               ("full disk", ["Disc 2.iso", "Disc 3.iso", "Disc 4.iso"])):
                with self.subTest(mode=mode, case=case):
                    for name in os.listdir(images):
                        os.utime(os.path.join(images, name), (1000000000, time.time()))
                    with tempfile.TemporaryFile() as err:
                        if case == "full disk":
                            with open("/dev/full", "wb") as full:
                                p = program.start(["verify"] + mode + [arg(images)], stdout=full, stderr=err)
                        else:
                            p = program.start(["verify"] + mode + [arg(images)], stdout=subprocess.PIPE, stderr=err)
                            self.assertTrue(p.stdout.readline().decode("utf-8").startswith(("Disc 1.iso: ", "{")))
                            p.stdout.close()
                        rc = p.wait(300)
                        err.seek(0)
                        err_text = err.read().decode("utf-8")
                    self.assertEqual(rc, 1, err_text)
                    self.assertEqual([l for l in stderr_lines(err_text) if l.startswith("kavrel:")], [], err_text)
                    self.assert_not_read(unread, left)

    def test_stop_signal_ends_a_verification_at_once(self):
        program = Program(self, driver=False)
        images, unread = self.slow_images(program, 3)
        for stop in STOP_SIGNALS:
            with self.subTest(stop.name):
                for name in os.listdir(images):
                    os.utime(os.path.join(images, name), (1000000000, time.time()))
                run = ctrl_c(self, program, ["verify", arg(images)],
                             moment=lambda reader: reader.until(lambda text: True), stop=stop)
                self.assertEqual(run.rc, 1, run)
                self.assertLess(run.seconds, 2, run)
                self.assertEqual(run.lines, ["Disc 1.iso: " + NO_DAT[len("Redump: "):],
                                             "Stopped after 1 of 3 images: 0 verified, 0 bad dumps, 0 not in the DAT, "
                                             "0 changed since its record, 0 unreadable, 1 not checked against a DAT"],
                                 run)
                self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], ["kavrel: Stopped"], run)
                self.assert_not_read(unread, ["Disc 3.iso"])


# ---- convert ----

DOLPHIN_TOOL = "/usr/games/dolphin-tool"
RVZ_DEFAULT = "RVZ" + DOT + "Zstandard level 5" + DOT + "128 KiB chunks"
CONVERT_FAILED = "kavrel: Convert Error: Couldn't convert %s to %s: nothing was written."
# The system's text for a full disk: ENOSPC's. (Wine's C run time loses the error of a buffered
# write that fails: under Wine the text is not checked.)
DISK_FULL = "No space left on device."


def iso_input_line(name):
    return "Input: " + name + DOT + "%d bytes" % GAMECUBE_BYTES


def rvz_input_line(name, size):
    return "Input: " + name + DOT + "RVZ" + DOT + "%d bytes" % size + DOT + "disc %d bytes" % GAMECUBE_BYTES


def rvz_size_line(size):
    return "Output size: %d bytes%s%.1f%% of the ISO's %d bytes" % (size, DOT, 100.0 * size / GAMECUBE_BYTES,
                                                                   GAMECUBE_BYTES)


def converted(run, head, sums=GAMECUBE_SUMS):
    """The log of a finished conversion: `head` (the input, the disc, the output, its size), the
    checksums read back, then the end line with its time."""
    return run.lines[:-1] == head + sums.lines() + ["Read back: matches"] and bool(
        re.match(r"Finished converting in \d+ s$", run.lines[-1] if run.lines else ""))


class SmallImage:
    """The first 64 MiB of the GameCube image: a disc with its header, small enough to convert in a
    moment, and its checksums as hashlib and zlib give them."""
    BYTES = 64 << 20
    made = None

    @classmethod
    def get(cls, test):
        if cls.made is None:
            with open(GameCubeDump.get().usable(test), "rb") as f:
                start = f.read(cls.BYTES)
            path = os.path.join(TMP, "small.iso")
            write(path, start)
            cls.made = (path, Sums("%08x" % zlib.crc32(start), hashlib.md5(start).hexdigest(),
                                   hashlib.sha1(start).hexdigest()))
        return cls.made


def dolphin_tool(test, args):
    """dolphin-tool with a user folder of its own, or the test skipped when Debian's dolphin-emu is not
    there. Natively only: kavrel.exe reads and writes with the same code."""
    if not NATIVE:
        test.skipTest("Dolphin reading and writing RVZ files is tested with the native program")
    if not os.path.exists(DOLPHIN_TOOL):
        test.skipTest("dolphin-tool is not installed (Debian's dolphin-emu)")
    user = tempfile.mkdtemp(prefix="dolphin-user-", dir=TMP)
    test.addCleanup(shutil.rmtree, user, True)
    return subprocess.run([DOLPHIN_TOOL] + args[:1] + ["-u", user] + args[1:], capture_output=True, text=True,
                          timeout=600)


class Conversions:
    """The GameCube image (or the small one) converted once for each set of options, in a folder of its
    own, for every test that reads that RVZ: the run and the file."""
    made = {}

    @classmethod
    def rvz(cls, test, name, options=(), small=False):
        if not NATIVE:  # the same code: under Wine the window's conversion is tested (tests/e2e)
            test.skipTest("whole conversions are tested with the native program")
        if name not in cls.made:
            image = SmallImage.get(test)[0] if small else GameCubeDump.get().usable(test)
            program = Program(None, folder=os.path.join(TMP, "convert-" + name))
            rvz = program.path(name + ".rvz")
            cls.made[name] = (program, rvz, program.run(["convert"] + list(options) + [arg(image), arg(rvz)]))
        program, rvz, run = cls.made[name]
        if run.rc != 0:
            test.fail("the GameCube image could not be converted with %s: %s" % (list(options), run))
        return program, rvz, run


class Convert(unittest.TestCase):
    def test_iso_to_rvz_and_back_gives_the_same_bytes(self):
        program, rvz, run = Conversions.rvz(self, "gamecube")
        size = size_of(rvz)
        if SHOW:
            print("\n--- kavrel convert gamecube.iso gamecube.rvz: exit code %d, %.1f s; standard output:\n%s"
                  "--- the RVZ: %d bytes, %.1f%% of the ISO's %d" % (run.rc, run.seconds, run.out, size,
                                                                    100.0 * size / GAMECUBE_BYTES, GAMECUBE_BYTES))
        self.assertTrue(converted(run, [iso_input_line("gamecube.iso"), DISC_GAMECUBE,
                                        "Output: gamecube.rvz" + DOT + RVZ_DEFAULT, rvz_size_line(size)]), run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [], run)
        self.assertLess(size, GAMECUBE_BYTES // 4, "the disc's padding was not packed")
        self.assertIn("Writing to disk\u2026", run.err_lines)
        self.assertTrue([l for l in run.err_lines if re.match(r"\d+% \u00b7 \d+ / 2920 MB", l)], run)
        self.assertEqual(sorted(os.listdir(program.folder)), sorted(["gamecube.rvz", "data", "home", "tmp"]
                                                                    if NATIVE else ["gamecube.rvz", "kavrel.exe",
                                                                                    "ftd2xx.dll"]))

        back = program.path("back.iso")
        self.addCleanup(lambda: os.path.exists(back) and os.remove(back))
        run = program.run(["convert", "--quiet", arg(rvz), arg(back)])
        self.assertTrue(converted(run, [rvz_input_line("gamecube.rvz", size), DISC_GAMECUBE,
                                        "Output: back.iso" + DOT + "ISO",
                                        "Output size: %d bytes (the whole disc)" % GAMECUBE_BYTES]), run)
        self.assertEqual(run.err_lines, [], run)
        sums = file_sums(back)
        self.assertEqual((size_of(back), sums.md5, sums.sha1), (GAMECUBE_BYTES, GAMECUBE_SUMS.md5, GAMECUBE_SUMS.sha1))

    def test_rvz_is_verified_as_its_disc_with_its_record(self):
        program, rvz, _ = Conversions.rvz(self, "gamecube")
        checker = Program(self, driver=False)
        checker.write_dat("GameCube.dat", dat(TITLE, rom(GAMECUBE_SUMS), "DL-DOL-GKDE-0-USA"))
        record = program.path("gamecube-dumpinfo.txt")
        write(record, record_text("gamecube.iso", GAMECUBE_BYTES, GAMECUBE_SUMS))
        self.addCleanup(os.remove, record)
        run = checker.run(["verify", "--json", "--quiet", arg(rvz)])
        self.assertEqual((run.rc, run.err_lines), (0, []), run)
        self.assertEqual([json.loads(l) for l in run.lines], [
            {"file": arg(rvz), "size": size_of(rvz), "format": "rvz", "disc_size": GAMECUBE_BYTES,
             "crc32": GAMECUBE_SUMS.crc32, "md5": GAMECUBE_SUMS.md5, "sha1": GAMECUBE_SUMS.sha1, "verdict": "verified",
             "title": TITLE, "record": "matches", "record_date": "2026-12-01"}], run)
        run = checker.run(["verify", "--quiet", arg(rvz)])
        self.assertEqual(run.lines, ["gamecube.rvz: verified" + DOT + TITLE + DOT + "matches its dump of 2026-12-01",
                                     "1 image: 1 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, "
                                     "0 unreadable"], run)

    def test_dolphin_reads_the_rvz_as_the_disc(self):
        _, rvz, _ = Conversions.rvz(self, "gamecube")
        done = dolphin_tool(self, ["verify", "-i", rvz])
        if SHOW:
            print("\n--- dolphin-tool verify -i %s: exit code %d\n%s%s" % (rvz, done.returncode, done.stdout, done.stderr))
        self.assertEqual(done.returncode, 0, done)
        lines = done.stdout.splitlines()
        self.assertIn("CRC32: " + GAMECUBE_SUMS.crc32, lines, done.stdout)
        self.assertIn("SHA1: " + GAMECUBE_SUMS.sha1, lines, done.stdout)

    def test_rvz_of_dolphin_is_verified_as_the_disc(self):
        image = GameCubeDump.get().usable(self)
        program = Program(self, driver=False)
        rvz = program.path("dolphin.rvz")
        done = dolphin_tool(self, ["convert", "-i", image, "-o", rvz, "-f", "rvz", "-b", "131072", "-c", "zstd",
                                   "-l", "5"])
        self.assertEqual(done.returncode, 0, done)
        run = program.run(["verify", "--json", "--quiet", arg(rvz)])
        if SHOW:
            print("\n--- kavrel verify --json %s (Dolphin's RVZ): exit code %d\n%s" % (arg(rvz), run.rc, run.out))
        self.assertEqual((run.rc, run.err_lines), (0, []), run)
        self.assertEqual([json.loads(l) for l in run.lines], [
            {"file": arg(rvz), "size": size_of(rvz), "format": "rvz", "disc_size": GAMECUBE_BYTES,
             "crc32": GAMECUBE_SUMS.crc32, "md5": GAMECUBE_SUMS.md5, "sha1": GAMECUBE_SUMS.sha1, "verdict": "no_dat",
             "record": "none"}], run)

    def test_without_compression(self):
        # The first 64 MiB of the disc: what is read back is checked against hashlib's checksums.
        _, rvz, run = Conversions.rvz(self, "stored", ["--level", "0", "--chunk", "32K"], small=True)
        size, sums = size_of(rvz), SmallImage.get(self)[1]
        self.assertTrue(converted(run, ["Input: small.iso" + DOT + "%d bytes" % SmallImage.BYTES, DISC_GAMECUBE,
                                        "Output: stored.rvz" + DOT + "RVZ" + DOT + "no compression" + DOT + "32 KiB chunks",
                                        "Output size: %d bytes%s%.1f%% of the ISO's %d bytes"
                                        % (size, DOT, 100.0 * size / SmallImage.BYTES, SmallImage.BYTES)], sums), run)

    def test_damaged_files_are_never_verified_nor_a_wii_rvz(self):
        # The head's hash, a file cut short, and a group that points outside the file (in an RVZ stored
        # without compression, whose group table is as it is): each found before a byte of the disc is
        # hashed, said with its place, and never verified. A Wii RVZ is one this version cannot check.
        _, rvz, _ = Conversions.rvz(self, "gamecube")
        _, stored, _ = Conversions.rvz(self, "stored", ["--level", "0", "--chunk", "32K"], small=True)
        program = Program(self, driver=False)
        with open(rvz, "rb") as f:
            start = f.read(8 << 20)
        head = bytearray(start[:1 << 20])
        head[0x20] ^= 0xFF  # inside the disc struct's hash, which the head's own hash covers
        write(program.path("head.rvz"), bytes(head))
        write(program.path("cut.rvz"), start)

        def group_outside(disc, groups):
            group = max(g for g in range(len(groups) // 12) if int.from_bytes(groups[g * 12 + 4:g * 12 + 8], "big"))
            offset = (size_of(stored) + 4) // 4 * 4
            groups[group * 12:group * 12 + 4] = (offset // 4).to_bytes(4, "big")
            return "group %d at offset 0x%x lies outside the file" % (group, offset)

        def wii(disc, groups):
            disc[0:4] = (2).to_bytes(4, "big")  # the disc struct's kind: a Wii disc
            return "a Wii RVZ, which this version cannot check yet"

        outside = self.sparse_copy(stored, program.path("table.rvz"), group_outside)
        cases = [
            ("head.rvz", 1 << 20, "damaged", "the file head's hash does not match"),
            ("cut.rvz", 8 << 20, "damaged",
             "the file is cut short: %d bytes of the %d bytes its head gives" % (8 << 20, size_of(rvz))),
            ("table.rvz", size_of(stored), "damaged", outside),
            ("wii.rvz", size_of(stored), "unsupported", self.sparse_copy(stored, program.path("wii.rvz"), wii)),
        ]
        paths = [arg(program.path(name)) for name, _, _, _ in cases]
        run = program.run(["verify", "--json", "--quiet"] + paths)
        text = program.run(["verify", "--quiet"] + paths)
        if SHOW:
            print("\n--- kavrel verify (damaged RVZ files, and a Wii RVZ):\n%s--- with --json:\n%s" % (text.out, run.out))
        self.assertEqual([json.loads(l) for l in run.lines],
                         [{"file": path, "size": size, "format": "rvz", "verdict": verdict, "record": "none",
                           "error": error} for path, (_, size, verdict, error) in zip(paths, cases)], run)
        self.assertEqual(run.rc, 1, run)
        self.assertEqual(text.lines, ["%s: %s: %s" % (name, verdict, error) for name, _, verdict, error in cases] + [
            "4 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
            "3 damaged, 1 unsupported"], text)

    @staticmethod
    def sparse_copy(source, target, edit):
        """A copy of an RVZ stored without compression that holds only its head, disc struct and tables
        (a sparse file of the same size), changed by `edit(disc struct, group table)` and with its two
        hashes made again. Returns what `edit` returns."""
        with open(source, "rb") as f:
            head = bytearray(f.read(0x48))
            disc = bytearray(f.read(int.from_bytes(head[0x0C:0x10], "big")))
            at = lambda o, n: int.from_bytes(disc[o:o + n], "big")
            tables = []
            for offset, length in ((at(0xB8, 8), at(0xC0, 4)), (at(0xC8, 8), at(0xD0, 4))):
                f.seek(offset)
                tables.append((offset, bytearray(f.read(length))))
        said = edit(disc, tables[1][1])
        head[0x10:0x24] = hashlib.sha1(disc).digest()
        head[0x34:0x48] = hashlib.sha1(head[:0x34]).digest()
        with open(target, "wb") as f:
            f.write(head + disc)
            for offset, table in tables:
                f.seek(offset)
                f.write(table)
            f.truncate(size_of(source))
        return said

    def test_what_is_no_gamecube_disc_is_refused_as_rvz(self):
        program = Program(self, driver=False)
        wii = bytearray(1 << 20)
        wii[0:6], wii[0x18:0x1C], wii[0x20:0x30] = b"RKDE01", bytes.fromhex("5d1c9ea3"), b"Kavrel Test Disc"
        write(program.path("wii.iso"), bytes(wii))
        write(program.path("notes.txt"), "not an image\r\n")
        cases = [
            ("wii.iso", "holds a Wii disc. This version writes only GameCube discs as RVZ; a Wii disc stays .iso."),
            ("notes.txt", "holds no GameCube or Wii disc (no disc header): there is nothing to convert."),
        ]
        for name, why in cases:
            with self.subTest(name):
                run = program.run(["convert", arg(program.path(name)), arg(program.path("out.rvz"))])
                self.assertEqual(run.rc, 1, run)
                self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")],
                                 ["kavrel: Convert Error: %s %s" % (arg(program.path(name)), why)], run)
                self.assertEqual((size_of(program.path("out.rvz")), size_of(program.path("out.rvz.part"))), (-1, -1))

    def test_stop_signal_leaves_no_output(self):
        image = GameCubeDump.get().usable(self)
        program = Program(self, driver=False)
        out = program.path("stopped.rvz")
        before = os.stat(image)
        for stop in STOP_SIGNALS:
            with self.subTest(stop.name):
                run = ctrl_c(self, program, ["convert", arg(image), arg(out)],
                             moment=lambda reader: reader.until(lambda text: text.startswith("Output: ")), settle=0.5,
                             stop=stop)
                self.assertEqual(run.rc, 1, run)
                self.assertLess(run.seconds, 5, run)
                self.assertEqual(run.lines[-1:], ["Conversion stopped: stopped.rvz was not written"], run)
                self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], ["kavrel: Stopped"], run)
                self.assertEqual((size_of(out), size_of(out + ".part")), (-1, -1))
        after = os.stat(image)
        self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))

    def test_full_disk_leaves_no_output(self):
        small = os.environ.get("KAVREL_SMALL_DISK_DIR")
        if not small:
            self.skipTest("KAVREL_SMALL_DISK is not set: tests/with-ram-disks.sh mounts it (a RAM disk, as root)")
        image = GameCubeDump.get().usable(self)
        program = Program(self, driver=False)
        out = arg(os.path.join(small, "full.rvz"))
        run = program.run(["convert", arg(image), out])
        self.assertEqual(run.rc, 1, run)
        errors = [l for l in run.err_lines if l.startswith("kavrel:")]
        self.assertEqual(errors[:1], [CONVERT_FAILED % (arg(image), out)], run)
        self.assertEqual(len(errors), 2, run)
        self.assertTrue(errors[1].startswith("kavrel: Writing the output: "), run)
        if NATIVE:
            self.assertEqual(errors[1], "kavrel: Writing the output: " + DISK_FULL, run)
        self.assertEqual(os.listdir(small), [])


# The tests that take the results of EarlyRuns go last, so that those runs wait while the others run.
TAKE_EARLY_RUNS = ["test_hostile_servers_change_nothing_and_say_why",
                   "test_wii_disc_as_gamecube_with_yes_gives_a_wii_image"]


def load_tests(loader, tests, pattern):
    EarlyRuns.whole_module = True

    def flat(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                yield from flat(test)
            else:
                yield test

    def order(test):
        name = test.id().split(".")[-1]
        return TAKE_EARLY_RUNS.index(name) + 1 if name in TAKE_EARLY_RUNS else 0
    return unittest.TestSuite(sorted(flat(tests), key=order))


if __name__ == "__main__":
    unittest.main(verbosity=2)
