#!/usr/bin/env python3
"""A stand-in for Redump's DAT downloads, on 127.0.0.1, for the end-to-end tests.

dat_server.py FOLDER: listens on a free port and writes it to FOLDER/port; writes the DATs its "ok"
scenario serves to FOLDER/ok-<system>.dat, so a test can compare what got installed.
The first part of a request's path chooses the scenario, the next the system:
  GET /<scenario>/gc/serial,version     GET /<scenario>/wii/serial,version
"""
import http.server
import io
import os
import select
import socketserver
import sys
import time
import zipfile

HEADERS = {"gc": "Nintendo - GameCube", "wii": "Nintendo - Wii"}
GAMES = {
    "gc": [("Super Smash Bros. Melee (USA) (Rev 2)", "DL-DOL-GALE-0-USA", "Rev 2", 1459978240),
           ("Metroid Prime (USA)", "DL-DOL-GM8E-0-USA", "", 1459978240),
           ("Tales of Symphonia (USA) (Disc 2)", "DL-DOL-GQSE-1-USA", "", 1459978240)],
    "wii": [("Super Smash Bros. Brawl (USA)", "RVL-RSBE-USA", "Rev 1", 8511160320),
            ("Wii Sports (USA)", "RVL-RSPE-USA", "", 4699979776)],
}
DATE = "2026-12-01 10-00-00"


def dat(system, header=None, games=None):
    header = header or HEADERS[system]
    games = GAMES[system] if games is None else games
    lines = ['<?xml version="1.0"?>',
             '<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" '
             '"http://www.logiqx.com/Dats/datafile.dtd">',
             "<datafile>", "\t<header>", f"\t\t<name>{header}</name>",
             f"\t\t<description>{header} - Discs ({len(games)}) ({DATE})</description>",
             f"\t\t<version>{DATE}</version>", f"\t\t<date>{DATE}</date>",
             "\t\t<author>redump.org</author>", "\t\t<homepage>redump.org</homepage>",
             "\t\t<url>http://redump.org/</url>", "\t</header>"]
    for i, (name, serial, version, size) in enumerate(games):
        lines += [f'\t<game name="{name}">', "\t\t<category>Games</category>",
                  f"\t\t<description>{name}</description>", f"\t\t<serial>{serial}</serial>"]
        if version:
            lines.append(f"\t\t<version>{version}</version>")
        lines += [f'\t\t<rom name="{name}.iso" size="{size}" crc="{i:08x}" md5="{i:032x}" sha1="{i:040x}"/>',
                  "\t</game>"]
    lines.append("</datafile>")
    return ("\r\n".join(lines) + "\r\n").encode()


def dat_name(system):
    return f"{HEADERS[system]} - Datfile ({len(GAMES[system])}) ({DATE}).dat"


def make_zip(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()


def with_bad_crc(zip_bytes):
    data = bytearray(zip_bytes)
    central = data.rfind(b"PK\x01\x02")
    for crc_at in (14, central + 16):  # the local header's CRC-32 and the directory's
        data[crc_at] ^= 0x01
    return bytes(data)


def not_well_formed(system):
    # The game's end tag is missing: the DAT breaks on its closing line.
    return dat(system).replace(b"\t</game>\r\n</datafile>", b"</datafile>")


def good_zip(system):
    return make_zip([(dat_name(system), dat(system))])


SCENARIOS = {
    "ok": lambda s: ("zip", good_zip(s)),
    "status404": lambda s: ("status", 404),
    "notzip": lambda s: ("body", b"<html><body>Redump is down for maintenance</body></html>"),
    "cutshort": lambda s: ("body", good_zip(s)[: len(good_zip(s)) // 2]),
    "dropped": lambda s: ("dropped", good_zip(s)),
    "crc": lambda s: ("body", with_bad_crc(good_zip(s))),
    "nodat": lambda s: ("body", make_zip([("readme.txt", b"no DAT today")])),
    "dotdot": lambda s: ("body", make_zip([("../" + dat_name(s), dat(s))])),
    "folder": lambda s: ("body", make_zip([("redump/" + dat_name(s), dat(s))])),
    "bomb": lambda s: ("body", make_zip([(dat_name(s), b" " * (64 << 20))])),
    "badxml": lambda s: ("body", make_zip([(dat_name(s), not_well_formed(s))])),
    "othersystem": lambda s: ("body", make_zip([(dat_name(s), dat(s, header="Sony - PlayStation"))])),
    "toolarge": lambda s: ("toolarge", None),
    # The GameCube download goes silent half-way; the Wii one is not there.
    "stall": lambda s: ("stall", good_zip(s)) if s == "gc" else ("status", 404),
    # The GameCube request is taken and never answered, not even with headers; the Wii one is not there.
    "silent": lambda s: ("silent", None) if s == "gc" else ("status", 404),
    # A trickle, for a test to press "Stop Extract" while it comes.
    "slow": lambda s: ("slow", None),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, length, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if len(parts) != 3 or parts[0] not in SCENARIOS or parts[1] not in HEADERS or parts[2] != "serial,version":
            self.send_error(404)
            return
        kind, value = SCENARIOS[parts[0]](parts[1])
        try:
            if kind == "status":
                self.send_error(value)
            elif kind in ("zip", "body"):
                self.head(len(value))
                self.wfile.write(value)
            elif kind == "dropped":  # 2000 bytes announced, 1000 sent, then the connection closes
                self.head(2000)
                self.wfile.write(value.ljust(2000, b"\0")[:1000])
                self.close_connection = True
            elif kind == "toolarge":
                self.head(40 << 20)
                self.wfile.write(b"PK\x03\x04" + b"\0" * 1000)
                self.close_connection = True
            elif kind == "stall":
                self.head(len(value))
                self.wfile.write(value[: len(value) // 2])
                self.wfile.flush()
                time.sleep(45)
                self.close_connection = True
            elif kind == "silent":  # held for 120 s at most, or until the client gives up and closes
                select.select([self.connection], [], [], 120)
                self.close_connection = True
            elif kind == "slow":
                self.head(8 << 20)
                for _ in range(600):
                    self.wfile.write(b"PK" * 8192)
                    self.wfile.flush()
                    time.sleep(0.1)
                self.close_connection = True
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for system in HEADERS:
        with open(os.path.join(folder, f"ok-{system}.dat"), "wb") as f:
            f.write(dat(system))
    server = Server(("127.0.0.1", 0), Handler)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
