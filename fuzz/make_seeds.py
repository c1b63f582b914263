#!/usr/bin/env python3
"""Writes the seed corpora under corpus/: for fuzz_tar each archive once as .tar.gz and once in
the target's plain form (one option byte, then the uncompressed tar stream); for the others a few
inputs in each target's own form."""
import gzip
import io
import os
import tarfile

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def entry(name, kind=tarfile.REGTYPE, data=b"", link="", mode=0o644):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.mtime = 1700000000
    info.uid = info.gid = 0
    info.uname = info.gname = "root"
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    return info, (io.BytesIO(data) if kind == tarfile.REGTYPE else None)


def archive(fmt, entries, pax_headers=None):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=fmt, pax_headers=pax_headers or {}) as tf:
        for info, data in entries:
            tf.addfile(info, data)
    raw = buf.getvalue().rstrip(b"\0")
    raw += b"\0" * (-len(raw) % 512) + b"\0" * 1024
    return raw


D, L, S, F = tarfile.DIRTYPE, tarfile.LNKTYPE, tarfile.SYMTYPE, tarfile.REGTYPE
LONG = "deep/" + "n" * 60 + "/" + "m" * 60 + "/file.txt"

SEEDS = {
    # option byte: bits 0-1 Behavior, bit 2 checksums set right after mutation
    "ustar": (5, archive(tarfile.USTAR_FORMAT, [
        entry("d", D, mode=0o755),
        entry("d/a.txt", data=b"hello\n"),
        entry("d/l", S, link="a.txt"),
        entry("d/h", L, link="d/a.txt"),
        entry("p/" + "q" * 120 + "/r.txt", data=b"prefix field\n"),
        entry("x.sh", data=b"#!/bin/sh\n", mode=0o4755),
    ])),
    "gnu-long": (4, archive(tarfile.GNU_FORMAT, [
        entry(LONG, data=b"long name\n"),
        entry("ln-" + "s" * 110, S, link=LONG),
        entry("hl-" + "h" * 110, L, link=LONG),
        entry("fifo", tarfile.FIFOTYPE),
    ])),
    "pax": (6, archive(tarfile.PAX_FORMAT, [
        entry("caf\u00e9/na\u00efve.txt", data=b"pax path\n"),
        entry("caf\u00e9/link", S, link="na\u00efve.txt"),
        entry("t" * 150 + ".txt", data=b"pax long\n"),
    ], pax_headers={"comment": "global"})),
    "overwrite": (5, archive(tarfile.GNU_FORMAT, [
        entry("a", data=b"first\n"),
        entry("a", data=b"second\n"),
        entry("b", D),
        entry("b", data=b"file over folder\n"),
        entry("c", data=b"target\n"),
        entry("c", S, link="a"),
        entry("/rooted.txt", data=b"leading slash\n"),
    ])),
    "escape-dotdot": (4, archive(tarfile.GNU_FORMAT, [
        entry("ok.txt", data=b"ok\n"),
        entry("d/../../up.txt", data=b"climbs out\n"),
    ])),
    "escape-symlink": (5, archive(tarfile.GNU_FORMAT, [
        entry("out", S, link="/tmp"),
        entry("up", S, link=".."),
        entry("out/x.txt", data=b"through the link\n"),
        entry("up/y.txt", data=b"through the link\n"),
    ])),
    "escape-hardlink": (6, archive(tarfile.GNU_FORMAT, [
        entry("l", S, link="/etc"),
        entry("h", L, link="../outside.txt"),
        entry("i", L, link="l/hostname"),
    ])),
}


# Arguments, each ended by a NUL byte.
FLAGS = {
    "batch": ["-batch", "-prefix", "C:\\Program Files\\zendrel", "--host=h.example", "-port", "443",
              "-protocol=wss", "-token-from-stdin"],
    "bools": ["-force=true", "--no-backup=F", "-skip-config=1", "-skip-service", "-keep-log=0", "-version"],
    "rest": ["-batch", "--", "-prefix", "x"],
    "bad": ["-prefix"],
    "unknown": ["--nope=1"],
    "syntax": ["---x"],
    "help": ["-h"],
    "boolvalue": ["-batch=maybe\x01\xff"],
}

VERSIONS = {
    "plain": b'{"@release":"2024.1","zendrel":"1.2.3","wendrix-networks":"0.9","gorvane":"4"}',
    "case": b'{"ZENDREL":"a","zendrel":"b","Gorvane":null,"other":{"zendrel":[1,2]}}',
    "mismatch": b'{"zendrel":12,"gorvane":true}',
    "bom": b'\xef\xbb\xbf{"zendrel":"x"}',
    "broken": b'{"zendrel":"unterminated',
    "top": b'[{"zendrel":"1"}]',
    "escapes": b'{"@release":"\\u00e9\\ud83d\\ude00\\n"}',
}

VALIDATOR = {
    "ipv4": b"192.168.0.1",
    "ipv6": b"fe80::1:2:3.4.5.6",
    "dns": b"host-1.example.com.",
    "dns_underscore": b"a_b.c_",
    "port": b"+00443",
    "protocol": b"wss",
    "token": b"abc DEF ~!",
    "prefix": b"C:\\zendrel \xe2\x80\x8b",
    "control": b"tok\x00en\x7f\xff",
}

# Four set-up bytes (width, history limit, pre-fill length, listener and auto-save), then keys.
LINEEDIT = {
    "edit": bytes([20, 3, 4, 2]) + b"pre-abc\x01X\x05\x02\x02\x08\x1b[3~\x1bb\x1bf\x0b\r",
    "history": bytes([0, 4, 0, 2]) + b"one\rtwo\r\x10\x10\x0e\x1b[A\x1b[B\r",
    "words": bytes([8, 0, 0, 0]) + b"alpha beta gamma\x17\x1b\x7f\x1bd\x15\x04\x04",
    "utf8": bytes([5, 1, 0, 3]) + "\u4e2d\u6587 caf\u00e9 \u0301".encode() + b"\xe4\xb8\x1b[D\x1bOH\x1b[1;5C\n",
    "interrupt": bytes([30, 2, 0, 1]) + b"abc\x03def\x04\x04\r",
}


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    for name, (option, raw) in SEEDS.items():
        write("tar", name + ".tar.gz", gzip.compress(raw, mtime=0))
        write("tar", name + ".raw", bytes([option]) + raw)
    for name, args in FLAGS.items():
        write("flag", name, b"".join(a.encode("latin-1") + b"\0" for a in args))
    for name, text in VERSIONS.items():
        write("versions", name + ".json", text)
    for name, text in VALIDATOR.items():
        write("validator", name, text)
    for name, keys in LINEEDIT.items():
        write("lineedit", name, keys)


if __name__ == "__main__":
    main()
