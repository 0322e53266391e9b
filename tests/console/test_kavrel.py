#!/usr/bin/env python3
"""End-to-end tests of kavrel.exe, the console program, under Wine against the simulated adapter.

    python3 test_kavrel.py BIN_FOLDER [unittest arguments]

BIN_FOLDER is the build's bin folder (kavrel.exe and the simulator's ftd2xx.dll). WINE and
WINEPREFIX come from scripts/wine-env.sh; no display is needed. Each test copies the program (and,
unless it tests a missing driver, the simulator's DLL) into a folder of its own under
BIN_FOLDER/../console-tmp, so the DATs "beside the program" are that folder's. The whole GameCube
image is dumped once (the Auto dump test) and reused by the verification tests; it goes at the end
unless KAVREL_KEEP_TEST_FILES is set. The failing-folder test needs tests/with-failing-folder.sh
(KAVREL_FAILING_*), and skips without it. KAVREL_SHOW=1 prints what the Auto dump and the JSON
verification of the failing folder wrote, for quoting.
"""
import glob
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ.get("KAVREL_BIN", "build/bin"))
del sys.argv[1:2]
WINE = os.environ.get("WINE", "")
SHOW = bool(os.environ.get("KAVREL_SHOW"))
KEEP = bool(os.environ.get("KAVREL_KEEP_TEST_FILES"))
TMP = os.path.join(os.path.dirname(BIN), "console-tmp")

# ---- What the program says (the tests' own copies: a change of wording must break a test) ----

DOT = " \u00b7 "
DISC_GAMECUBE = "Disc: GKDE01 \u00b7 Kavrel Test Disc \u00b7 disc 1 \u00b7 revision 0"
DISC_WII = "Disc: RKDE01 \u00b7 Kavrel Test Disc \u00b7 disc 1 \u00b7 revision 0"
NO_DAT = "Redump: no DAT found (File > Get Redump DATs\u2026 fetches them)"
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
GAMECUBE_SUMS = Sums("b98c75b9", "112a5feb146c80f8c7914e487f1b2be0", "01226463cd5e32833f92398e7247ef514a52f39f")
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
    """The MD5 and SHA-1 of a file, as hashlib gives them."""
    md5, sha1 = hashlib.md5(), hashlib.sha1()
    with open(path, "rb") as f:
        while True:
            chunk = f.read(16 << 20)
            if not chunk:
                break
            md5.update(chunk)
            sha1.update(chunk)
    return Sums(None, md5.hexdigest(), sha1.hexdigest())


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


def bytes_sent(record):
    """The host's one-byte writes, as hex ("22", "aa", "ba")."""
    return [t.split(" ")[1] for t in record_texts(record, "FT_Write ") if not t.startswith("FT_Write len=")]


class Run:
    def __init__(self, rc, out, err, seconds):
        self.rc, self.out, self.err, self.seconds = rc, out, err, seconds
        self.lines = out.splitlines()
        self.err_lines = stderr_lines(err)

    def __repr__(self):
        return "exit code %s after %.1f s\n--- stdout:\n%s--- stderr:\n%s" % (self.rc, self.seconds, self.out, self.err)


class Program:
    """kavrel.exe copied into a folder of its own, with the simulated adapter unless `driver` is False:
    a new folder for the test, gone after it, or the `folder` given, made afresh."""

    def __init__(self, test, driver=True, folder=None):
        if folder:
            shutil.rmtree(folder, True)
            os.makedirs(folder)
            self.folder = folder
        else:
            self.folder = tempfile.mkdtemp(prefix=test.id().split(".")[-1] + "-", dir=TMP)
            test.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(os.path.join(BIN, "kavrel.exe"), self.folder)
        if driver:
            shutil.copy(os.path.join(BIN, "ftd2xx.dll"), self.folder)
        self.record = os.path.join(self.folder, "sim-record.txt")

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def start(self, args, config="", stdin=subprocess.DEVNULL, stdout=None, stderr=None, cwd=None):
        env = dict(os.environ, KAVREL_SIM_CONFIG=config, KAVREL_SIM_RECORD=win(self.record))
        return subprocess.Popen([WINE, win(self.path("kavrel.exe"))] + args, stdin=stdin, stdout=stdout,
                                stderr=stderr, env=env, cwd=cwd or self.folder)

    def run(self, args, config="", stdin=subprocess.DEVNULL, cwd=None, timeout=600):
        """Runs to the end with both outputs into files (Wine may keep a pipe open past the end)."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            began = time.monotonic()
            p = self.start(args, config, stdin, out, err, cwd)
            rc = p.wait(timeout)
            seconds = time.monotonic() - began
            out.seek(0)
            err.seek(0)
            return Run(rc, out.read().decode("utf-8"), err.read().decode("utf-8"), seconds)

    def records(self, prefix=""):
        return record_texts(self.record, prefix)


class LineReader:
    """Standard output through a pipe, each line with the time it came and whether the program still ran."""

    def __init__(self, process):
        self.process = process
        self.began = time.monotonic()
        self.lines = []  # (seconds, text, still running)

    def until(self, predicate):
        """Reads lines until one satisfies `predicate`; returns it, or None at the end of output."""
        for raw in self.process.stdout:
            text = raw.decode("utf-8").rstrip("\n")
            self.lines.append((time.monotonic() - self.began, text, self.process.poll() is None))
            if predicate(text):
                return text
        self.process.stdout.close()
        return None

    def texts(self):
        return [t for _, t, _ in self.lines]


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def ctrl_c(test, program, args, config="", moment=None, settle=0.0):
    """Starts the program, waits for `moment(reader)` to be true, `settle` seconds more, and sends
    Ctrl+C. The run's seconds are counted from the signal to the end."""
    with tempfile.TemporaryFile() as err:
        p = program.start(args, config, stdout=subprocess.PIPE, stderr=err)
        reader = LineReader(p)
        test.assertTrue(moment(reader), "the moment to stop never came: %s" % reader.texts())
        time.sleep(settle)
        p.send_signal(signal.SIGINT)
        signalled = time.monotonic()
        reader.until(lambda text: False)
        rc = p.wait(30)
        err.seek(0)
        return Run(rc, "".join(t + "\n" for t in reader.texts()), err.read().decode("utf-8"),
                   time.monotonic() - signalled)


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
            p = program.start(["dump", win(self.image)], "record=off", stdout=subprocess.PIPE, stderr=err)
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
    if not WINE or not os.environ.get("WINEPREFIX"):
        raise RuntimeError("WINE and WINEPREFIX are not set: source scripts/wine-env.sh first")
    os.makedirs(TMP, exist_ok=True)
    # The prefix's own DAT folder would be read by every run: it must hold no DAT.
    for folder in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                         "Kavrel DVD Extract Tool", "DATs")):
        shutil.rmtree(folder)
    # The first program of a Wine session starts Wine's own services; they must not inherit a pipe
    # of a test, or it would stay open after the program.
    subprocess.run([WINE, win(os.path.join(BIN, "kavrel.exe")), "--version"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def tearDownModule():
    GameCubeDump.remove()
    if not KEEP:
        shutil.rmtree(TMP, True)


# ---- Help and version ----

class Information(unittest.TestCase):
    def test_help_and_version_on_standard_output(self):
        program = Program(self, driver=False)
        cases = [
            (["--version"], ["Kavrel DVD Extract Tool 1.4.0"], True),
            (["--help"], ["Usage: kavrel COMMAND [OPTIONS]"], False),
            (["dump", "--help"], ["Usage: kavrel dump [--method auto|gamecube|wii|wii-dual-layer] [--yes] "
                                  "[--overwrite] [--quiet] IMAGE"], False),
            # --help wins over a wrong option before it
            (["verify", "--bogus", "--help"], ["Usage: kavrel verify [--json] [--quiet] PATH..."], False),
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
        new, old, folder = win(program.path("new.iso")), win(program.path("old.iso")), win(program.path("a folder"))
        notes, missing = win(program.path("notes.txt")), win(program.path("missing.iso"))
        nomatch = win(program.path("*.nomatch"))
        dump_help, verify_help = "See 'kavrel dump --help'.", "See 'kavrel verify --help'."
        check_help = "See 'kavrel check --help'."
        cases = [
            ([], "no command given", "See 'kavrel --help'."),
            (["bogus", new], "unknown command 'bogus'", "See 'kavrel --help'."),
            (["dump"], "no IMAGE given", dump_help),
            (["dump", "--bogus", new], "unknown option '--bogus'", dump_help),
            (["dump", "--json", new], "unknown option '--json'", dump_help),
            (["dump", new, "--method"], "--method needs a value: auto, gamecube, wii or wii-dual-layer", dump_help),
            (["dump", "--method", "floppy", new],
             "unknown --method value 'floppy' (auto, gamecube, wii or wii-dual-layer)", dump_help),
            (["dump", new, win(program.path("other.iso"))], "more than one IMAGE given", dump_help),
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
            (["verify", win(program.path("no folder", "*.iso"))],
             "no file, folder or match: " + win(program.path("no folder", "*.iso")), verify_help),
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
            print("\n--- kavrel dump (GameCube, Auto): exit code %d, %.1f s; standard output:" % (dump.rc, dump.seconds))
            for text in dump.reader.texts():
                print(text)
            print("--- standard error:\n" + dump.err)
        self.assertEqual(dump.rc, 0, dump.err)
        self.assertEqual(dump.reader.texts(), GAMECUBE_DUMP)
        # Each line as it comes: the disc is named long before the end.
        came = {text: running for _, text, running in dump.reader.lines}
        self.assertTrue(came.get(DISC_GAMECUBE), "the disc's line came only at the end: %s" % dump.reader.lines)
        err = stderr_lines(dump.err)
        self.assertEqual([l for l in err if l.startswith("kavrel:")], [], dump.err)
        self.assertIn("Writing to disk\u2026", err)

        self.assertEqual(size_of(dump.image), GAMECUBE_BYTES)
        self.assertEqual((dump.sums.md5, dump.sums.sha1), (GAMECUBE_SUMS.md5, GAMECUBE_SUMS.sha1))
        record = read_text(dump.dump_record).split("\r\n")
        self.assertEqual(record[-1], "", "the record's last line has no line end")
        record = record[:-1]
        self.assertEqual(len(record), 13, record)
        self.assertEqual(record[0], "Kavrel DVD Extract Tool 1.4.0")
        self.assertTrue(record[1].startswith("Date: 20"), record[1])
        self.assertEqual(record[2:9], ["Method: Gamecube Game", DISC_GAMECUBE, "Image: gamecube.iso",
                                       "Size: 1459978240 bytes"] + GAMECUBE_SUMS.lines())
        self.assertTrue(record[9].startswith("Extraction time: "), record[9])
        self.assertTrue(record[10].startswith("Average speed: ") and record[10].endswith(" MB/s"), record[10])
        self.assertEqual(record[11:], ["Resends: 0", NO_DAT])

        self.assertEqual(record_texts(dump.sim_record, "CONSOLE command"), ["CONSOLE command 22"])
        self.assertEqual(record_texts(dump.sim_record, "CONSOLE done"), ["CONSOLE done"])
        self.assertEqual(record_texts(dump.sim_record, "FT_Close"), ["FT_Close -> 0"])
        self.assertEqual(record_texts(dump.sim_record, "VIOLATION"), [])

    def test_wii_disc_as_gamecube_with_yes_gives_a_wii_image(self):
        program = Program(self)
        image = program.path("wii.iso")
        run = program.run(["dump", "--method", "gamecube", "--yes", win(image)], "disc=wii;game_id=RKDE01;record=off")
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
            sums = file_sums(image)
            self.assertEqual((sums.md5, sums.sha1), (WII_SUMS.md5, WII_SUMS.sha1))
        finally:
            if os.path.exists(image):
                os.remove(image)
        record = read_text(program.path("wii-dumpinfo.txt")).split("\r\n")
        self.assertEqual(record[2:9], ["Method: Wii Single Layer", DISC_WII, "Image: wii.iso",
                                       "Size: 4699979776 bytes"] + WII_SUMS.lines())
        self.assertEqual(program.records("CONSOLE command"), ["CONSOLE command 22", "CONSOLE command 63"])
        self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])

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
                    run = program.run(["dump", "--method", "gamecube", win(image)], "disc=wii;game_id=RKDE01",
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
                self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])

    def test_connect_failures_say_why(self):
        cases = [
            ("driver missing", None, ["FTDI's D2XX driver is not installed, or is too old. Install the current one "
                                      "from the \"D2XX Drivers\" page of FTDI's website (ftdichip.com), then try "
                                      "again."], 0),
            ("no adapter", "absent=1", ["No Kavrel adapter is plugged in. Check the cable and plug the adapter "
                                        "straight into the PC (not through a hub), then try again."], 0),
            ("in use", "open_status=3", ["The adapter is in use by another program. Close that program, then try "
                                         "again."], 0),
            ("other status", "open_status=4", ["FTDI's driver answered with status 4. Unplug the adapter, plug it in "
                                               "again and try again; if it stays, reinstall FTDI's D2XX driver."], 0),
        ]
        setup = [
            ("reset", "fail=FT_ResetDevice@1", "kavrel: USB ERROR: Error: Failed to reset device"),
            ("USB parameters", "fail=FT_SetUSBParameters@1", "kavrel: USB ERROR: Error: Failed to set USB Parameters."),
        ]
        table = [(name, config, [OPEN_FAILED] + ["kavrel: " + l for l in lines], 0) for name, config, lines, _ in cases]
        table += [(name, config, [line], 1) for name, config, line in setup]
        for name, config, expected, closes in table:
            with self.subTest(name):
                program = Program(self, driver=config is not None)
                image = program.path("disc.iso")
                run = program.run(["dump", win(image)], config or "")
                self.assertEqual(run.rc, 1, run)
                self.assertEqual(run.out, "", run)
                self.assertEqual(run.err_lines, expected, run)
                self.assertEqual(size_of(image), -1)
                self.assertEqual(len(program.records("FT_Close")), closes)

    def test_ctrl_c_stops_the_console_and_keeps_the_acknowledged_blocks(self):
        gamecube = GameCubeDump.get().usable(self)
        program = Program(self)
        image = program.path("stopped.iso")
        run = ctrl_c(self, program, ["dump", win(image)], "packet_delay_us=1000",
                     lambda reader: reader.until(lambda text: text.startswith("Auto: ")), settle=0.5)
        self.assertEqual(run.rc, 1, run)
        self.assertLess(run.seconds, 5, run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [STOPPED_DUMP], run)
        # The console heard the stop, and one reply byte more drained what it still sent.
        sent = bytes_sent(program.record)
        self.assertEqual(sent.count("ba"), 1, sent)
        self.assertEqual(len(sent) - sent.index("ba"), 2, sent)
        heard = len(program.records("CONSOLE ack "))
        self.assertEqual(program.records("CONSOLE stop at"), ["CONSOLE stop at %d" % heard])
        texts = program.records()
        self.assertEqual(texts[-1], "FT_Close -> 0")
        self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])
        self.assertEqual(program.records("VIOLATION"), [])
        # The image holds the blocks the program acknowledged, as the console served them; no record.
        # A packet already in when the stop came is written and acknowledged after the stop byte (the
        # byte after it is then "aa", not a resend), and the stopped console no longer counts it.
        acked = len([t for t in program.records("FT_Write aa ") if t.endswith("sent=1")])
        self.assertEqual(acked, heard + (sent[-1] == "aa"), sent)
        self.assertGreater(acked, 0)
        self.assertEqual(size_of(image), acked * BLOCK)
        with open(image, "rb") as got, open(gamecube, "rb") as want:
            self.assertTrue(got.read() == want.read(acked * BLOCK), "the image is not the disc's first blocks")
        self.assertEqual(size_of(program.path("stopped-dumpinfo.txt")), -1)

    def test_ctrl_c_during_the_handshake_says_stopped(self):
        # The console's replies are late: the stop comes while the worker waits for them. The console
        # hears it and never answers; the wait ends at the simulator's cap.
        program = Program(self)
        image = program.path("early.iso")
        run = ctrl_c(self, program, ["dump", win(image)], "reply_delay_ms=5000;timeout_cap_ms=3000",
                     lambda reader: wait_for(lambda: program.records("CONSOLE command"), 30), settle=0.3)
        self.assertEqual(run.rc, 1, run)
        self.assertIn(run.err_lines[-1:], (["kavrel: Stopped"], [STOPPED_DUMP]), run)
        self.assertEqual(bytes_sent(program.record), ["22", "ba"])
        self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])
        self.assertEqual(size_of(program.path("early-dumpinfo.txt")), -1)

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
                        p = program.start(["dump", "--overwrite", "--quiet", win(image)], "record=off",
                                          stdout=full, stderr=err)
                        rc = p.wait(120)
                        err.seek(0)
                        err_text = err.read().decode("utf-8")
                    self.assertEqual(stderr_lines(err_text), [], "--quiet prints no progress")
                else:
                    with tempfile.TemporaryFile() as err:
                        p = program.start(["dump", win(image)], "record=off", stdout=subprocess.PIPE, stderr=err)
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
                self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])
                os.remove(image)


# ---- check: the disc read and checked, no image written ----

def watch_folder(folder, process, expected):
    """The names of files other than `expected` that showed up in `folder` while `process` ran."""
    seen = set()
    while process.poll() is None:
        seen |= set(os.listdir(folder)) - set(expected)
        time.sleep(0.1)
    return seen


class Check(unittest.TestCase):
    def test_gamecube_disc_without_record_writes_no_file(self):
        program = Program(self)
        before = set(os.listdir(program.folder)) | {"sim-record.txt"}
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = program.start(["check", "--quiet"], "record=off", stdout=out, stderr=err)
            appeared = watch_folder(program.folder, p, before)
            self.assertEqual(p.wait(60), 0)
            out.seek(0)
            self.assertEqual(out.read().decode("utf-8").splitlines(), GAMECUBE_DUMP)
        self.assertEqual(appeared, set(), "a file was written")
        self.assertEqual(set(os.listdir(program.folder)), before)

    def test_wii_disc_by_auto_restarts_and_writes_only_its_record(self):
        program = Program(self)
        record = program.path("wii-dumpinfo.txt")
        before = set(os.listdir(program.folder)) | {"sim-record.txt"}
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = program.start(["check", "--record", win(record)], "disc=wii;game_id=RKDE01;record=off",
                              stdout=out, stderr=err)
            appeared = watch_folder(program.folder, p, before | {"wii-dumpinfo.txt"})
            rc = p.wait(120)
            out.seek(0)
            err.seek(0)
            run = Run(rc, out.read().decode("utf-8"), err.read().decode("utf-8"), 0)
        auto = 'Auto: a Wii disc; extracting it as "Wii Single Layer"'
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(run.lines, ["Gamecube Game Selected", PLEASE_WAIT, DISC_WII, auto,
                                     "Wii Game Selected (Single Layer)", PLEASE_WAIT, DISC_WII, auto,
                                     "Single-layer disc: data ends at 4.38 GB"] + WII_SUMS.lines() + [NO_DAT, FINISHED],
                         run)
        self.assertEqual(program.records("CONSOLE command"), ["CONSOLE command 22", "CONSOLE command 63"])
        self.assertEqual(appeared, set(), "a file was written besides the record")
        lines = read_text(record).split("\r\n")
        self.assertEqual(lines[2:9], ["Method: Wii Single Layer", DISC_WII, "Image: none (checked without saving)",
                                      "Size: 4699979776 bytes"] + WII_SUMS.lines())
        self.assertEqual(lines[12], NO_DAT)

    def test_ctrl_c_writes_no_record_and_leaves_an_existing_one(self):
        program = Program(self)
        record = program.path("disc-dumpinfo.txt")
        write(record, "an earlier record")
        before = folder_state(program.folder)
        run = ctrl_c(self, program, ["check", "--overwrite", "--record", win(record)], "packet_delay_us=1000",
                     lambda reader: reader.until(lambda text: text.startswith("Auto: ")), settle=0.5)
        self.assertEqual(run.rc, 1, run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [STOPPED_DUMP], run)
        self.assertEqual(program.records("FT_Close"), ["FT_Close -> 0"])
        self.assertEqual([f for f in folder_state(program.folder) if f[0] != "sim-record.txt"],
                         [f for f in before if f[0] != "sim-record.txt"], "a file was written or changed")
        self.assertEqual(read_text(record), "an earlier record")


# ---- dats: Redump's DATs from the stand-in server (tests/with-dat-server.sh) ----

def prefix_dat_folder():
    """The DAT folder of the Wine prefix's profile, where both programs install DATs (Unix path)."""
    found = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local"))
    return os.path.join(found[0], "Kavrel DVD Extract Tool", "DATs") if found else None


class Dats(unittest.TestCase):
    def setUp(self):
        self.server = os.environ.get("KAVREL_DAT_SERVER")
        if not self.server:
            self.skipTest("KAVREL_DAT_SERVER is not set: tests/with-dat-server.sh starts the stand-in for Redump")
        self.folder = prefix_dat_folder()
        self.assertIsNotNone(self.folder, "the Wine prefix has no profile folder")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.folder), True)

    def test_installed_dats_one_line_each_and_failures_as_the_box_says(self):
        program = Program(self, driver=False)
        run = program.run(["dats", "--url", self.server + "ok/"])
        self.assertEqual(run.rc, 0, run)
        self.assertEqual(run.lines, ["Nintendo - GameCube" + DOT + "DAT of 2026-12-01 10-00-00" + DOT + "3 games",
                                     "Nintendo - Wii" + DOT + "DAT of 2026-12-01 10-00-00" + DOT + "2 games"], run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], [], run)
        installed = sorted(os.listdir(self.folder))
        self.assertEqual(len(installed), 2, installed)

        # A server that answers 404: nothing installed, nothing changed, the box's text on standard error.
        run = program.run(["dats", "--url", self.server + "status404/"])
        self.assertEqual(run.rc, 1, run)
        self.assertEqual(run.out, "", run)
        why = "not installed, nothing changed: the server answered 404 Not Found."
        errors = [l for l in run.err_lines if l.startswith("kavrel:")]
        self.assertEqual(errors[:2], ["kavrel: Get Redump DATs: GameCube: " + why, "kavrel: Wii: " + why], run)
        self.assertEqual(sorted(os.listdir(self.folder)), installed, "a DAT in place changed")

    def test_ctrl_c_stops_the_download_and_changes_nothing(self):
        program = Program(self, driver=False)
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
        self.assertFalse(os.path.exists(self.folder) and os.listdir(self.folder), "a DAT was installed")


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
        folder = win(files)
        cases = [
            # a folder: every file but the records, not its subfolders, in name order
            ([folder], [folder + "\\a.iso", folder + "\\b.bin", folder + "\\Disc 2.iso", folder + "\\Disc 10.iso"]),
            ([folder + "\\"], [folder + "\\a.iso", folder + "\\b.bin", folder + "\\Disc 2.iso", folder + "\\Disc 10.iso"]),
            ([folder + "\\*.iso"], [folder + "\\a.iso", folder + "\\Disc 2.iso", folder + "\\Disc 10.iso"]),
            ([folder + "\\Disc ?.iso"], [folder + "\\Disc 2.iso"]),
            # relative to the current folder, as given
            (["b.bin", "Disc *.iso"], ["b.bin", "Disc 2.iso", "Disc 10.iso"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                run = program.run(["verify", "--json"] + args, cwd=files)
                self.assertEqual(run.rc, 0, run)
                self.assertEqual([json.loads(line)["file"] for line in run.lines], expected, run)
        run = program.run(["verify", "--quiet", folder + "\\Disc *.iso", folder + "\\a.iso"])
        self.assertEqual(run.lines, [
            "Disc 2.iso: not a disc image (no GameCube or Wii header; 1 bytes)",
            "Disc 10.iso: not a disc image (no GameCube or Wii header; 0 bytes)",
            "a.iso: not a disc image (no GameCube or Wii header; 3 bytes)",
            "3 images: 0 verified, 0 bad dumps, 0 not in the DAT, 0 changed since its record, 0 unreadable, "
            "3 not disc images"], run)
        self.assertEqual((run.rc, run.err_lines), (0, []), run)
        self.assertEqual(json.loads(program.run(["verify", "--json", folder + "\\b.bin"]).out),
                         {"file": folder + "\\b.bin", "size": 14, "verdict": "not_an_image", "record": "none"})
        # A folder with no file but records is a folder all the same: nothing to check.
        empty = program.path("records only")
        os.mkdir(empty)
        write(os.path.join(empty, "x-dumpinfo.txt"), "a record")
        run = program.run(["verify", win(empty)])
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
                    write(program.path("GameCube.dat"), dat_text)
                images = program.path("images")
                os.mkdir(images)
                link_or_copy(gamecube, os.path.join(images, "Disc 1.iso"))
                write(os.path.join(images, "Disc 1-dumpinfo.txt"),
                      record_text("Disc 1.iso", GAMECUBE_BYTES, GAMECUBE_SUMS))
                write(os.path.join(images, "notes.txt"), "not an image\r\n")
                paths = [win(images) + "\\*.iso", win(os.path.join(images, "notes.txt"))]
                if text:
                    run = program.run(["verify", "--quiet"] + paths)
                    self.assertEqual(run.lines, text, run)
                    self.assertEqual(run.rc, 0, run)
                run = program.run(["verify", "--json", "--quiet"] + paths)
                self.assertEqual(run.rc, 0, run)
                expected = {"file": win(images) + "\\Disc 1.iso", "size": GAMECUBE_BYTES, "crc32": GAMECUBE_SUMS.crc32,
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
        write(program.path("GameCube.dat"), dat(TITLE, rom(GAMECUBE_SUMS), "DL-DOL-GKDE-0-USA"))
        src = unix(source)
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
        not_ready = "couldn't read: Not ready."  # the system's text of ERROR_NOT_READY, as Wine gives it
        self.assertEqual(text.lines, [
            "Disc 1.iso: verified" + DOT + TITLE + DOT + "matches its dump of 2026-12-01",
            "Disc 2.iso: bad dump" + DOT + TITLE + " has other checksums" + DOT
            + "changed since its dump of 2026-12-01 (size, CRC32, MD5, SHA-1)",
            failing + ": " + not_ready,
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
            {"file": folder + "\\Disc 1.iso", "size": GAMECUBE_BYTES, "crc32": GAMECUBE_SUMS.crc32,
             "md5": GAMECUBE_SUMS.md5, "sha1": GAMECUBE_SUMS.sha1, "verdict": "verified", "title": TITLE,
             "record": "matches", "record_date": "2026-12-01"},
            {"file": folder + "\\Disc 2.iso", "size": 8 << 20, "crc32": part.crc32, "md5": part.md5,
             "sha1": part.sha1, "verdict": "bad_dump", "title": TITLE, "record": "changed",
             "record_date": "2026-12-01", "record_changed": ["size", "CRC32", "MD5", "SHA-1"]},
            {"file": folder + "\\" + failing, "size": 2 * int(failing_at), "verdict": "unreadable", "record": "none",
             "error": "Not ready."},
            {"file": folder + "\\notes.txt", "size": 14, "verdict": "not_an_image", "record": "none"},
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
                                p = program.start(["verify"] + mode + [win(images)], stdout=full, stderr=err)
                        else:
                            p = program.start(["verify"] + mode + [win(images)], stdout=subprocess.PIPE, stderr=err)
                            self.assertTrue(p.stdout.readline().decode("utf-8").startswith(("Disc 1.iso: ", "{")))
                            p.stdout.close()
                        rc = p.wait(300)
                        err.seek(0)
                        err_text = err.read().decode("utf-8")
                    self.assertEqual(rc, 1, err_text)
                    self.assertEqual([l for l in stderr_lines(err_text) if l.startswith("kavrel:")], [], err_text)
                    self.assert_not_read(unread, left)

    def test_ctrl_c_ends_a_verification_at_once(self):
        program = Program(self, driver=False)
        images, unread = self.slow_images(program, 3)
        run = ctrl_c(self, program, ["verify", win(images)], moment=lambda reader: reader.until(lambda text: True))
        self.assertEqual(run.rc, 1, run)
        self.assertLess(run.seconds, 2, run)
        self.assertEqual(run.lines, ["Disc 1.iso: " + NO_DAT[len("Redump: "):],
                                     "Stopped after 1 of 3 images: 0 verified, 0 bad dumps, 0 not in the DAT, "
                                     "0 changed since its record, 0 unreadable, 1 not checked against a DAT"], run)
        self.assertEqual([l for l in run.err_lines if l.startswith("kavrel:")], ["kavrel: Stopped"], run)
        self.assert_not_read(unread, ["Disc 3.iso"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
