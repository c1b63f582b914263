#!/usr/bin/env python3
"""Packs a folder into a reproducible gzip-compressed tar archive in GNU format.

Entry names begin with "./" and come in name order, folder by folder; every entry has owner
0/0 without names, one fixed modification time, mode 0777 for folders, executables and scripts
and 0666 for other files. The same input gives the same bytes, whatever the owners, modes and
times of the files on disk.
"""
import argparse
import gzip
import io
import os
import sys
import tarfile

EXECUTABLE_SUFFIXES = {".exe", ".dll", ".bat", ".cmd", ".ps1"}


def file_mode(name):
    return 0o777 if os.path.splitext(name)[1].lower() in EXECUTABLE_SUFFIXES else 0o666


def collect(src, extras):
    """Returns the tree as nested dicts: a folder maps names to sub-dicts, a file to its path."""
    root = {}
    if src:
        for dirpath, dirnames, filenames in os.walk(src):
            rel = os.path.relpath(dirpath, src)
            node = root
            if rel != ".":
                for part in rel.split(os.sep):
                    node = node.setdefault(part, {})
            for d in dirnames:
                node.setdefault(d, {})
            for f in filenames:
                node[f] = os.path.join(dirpath, f)
    for name, path in extras:
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if not parts:
            sys.exit(f"make_archive: empty name in --add {name}")
        node = root
        for part in parts[:-1]:
            node = node.setdefault(part, {})
            if not isinstance(node, dict):
                sys.exit(f"make_archive: {name} lies below a file")
        if not os.path.isfile(path):
            sys.exit(f"make_archive: {path} is no file")
        node[parts[-1]] = path
    return root


def entries(node, prefix, with_dirs):
    if with_dirs:
        yield prefix, None
    for name in sorted(node):
        child = node[name]
        path = f"{prefix}/{name}"
        if isinstance(child, dict):
            yield from entries(child, path, with_dirs)
        else:
            yield path, child


def build(tree, with_dirs, mtime):
    raw = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz:
        with tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
            for name, source in entries(tree, ".", with_dirs):
                info = tarfile.TarInfo(name)
                info.uid = info.gid = 0
                info.uname = info.gname = ""
                info.mtime = mtime
                if source is None:
                    info.type = tarfile.DIRTYPE
                    info.mode = 0o777
                    tar.addfile(info)
                else:
                    with open(source, "rb") as f:
                        data = f.read()
                    info.size = len(data)
                    info.mode = file_mode(name)
                    tar.addfile(info, io.BytesIO(data))
    return raw.getvalue()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--output", required=True)
    ap.add_argument("--no-dirs", action="store_true", help="regular-file entries only")
    ap.add_argument("--add", action="append", default=[], metavar="NAME=FILE",
                    help="put FILE into the archive as NAME (slash path)")
    ap.add_argument("--mtime", type=int, default=0, help="modification time of every entry")
    ap.add_argument("src", nargs="?", help="folder whose content is packed")
    args = ap.parse_args()
    extras = []
    for item in args.add:
        name, sep, path = item.partition("=")
        if not sep:
            sys.exit(f"make_archive: --add needs NAME=FILE, got {item}")
        extras.append((name, path))
    data = build(collect(args.src, extras), not args.no_dirs, args.mtime)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
