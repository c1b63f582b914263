#!/usr/bin/env python3
"""The embedded archives, icons, manifest, versions file and dependency graph, as built."""
import argparse
import gzip
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
SCRIPTABLE = {".exe", ".dll", ".bat", ".cmd", ".ps1"}


def octal(field):
    return int(field.rstrip(b"\0 ") or b"0", 8)


def tar_entries(raw):
    """The entries of a tar stream as its headers give them, GNU long names applied and the
    long-name records kept apart: (entries, long-name records)."""
    pos, entries, records, long_name = 0, [], 0, None
    while pos + 512 <= len(raw):
        h = raw[pos:pos + 512]
        if h == b"\0" * 512:
            break
        size = octal(h[124:136])
        data = raw[pos + 512:pos + 512 + size]
        pos += 512 + (size + 511) // 512 * 512
        if h[156:157] == b"L":
            records += 1
            long_name = data.split(b"\0", 1)[0].decode()
            continue
        entries.append({
            "name": long_name or h[:100].split(b"\0", 1)[0].decode(),
            "type": h[156:157], "mode": octal(h[100:108]), "uid": octal(h[108:116]),
            "gid": octal(h[116:124]), "mtime": octal(h[136:148]),
            "uname": h[265:297].split(b"\0", 1)[0].decode(),
            "gname": h[297:329].split(b"\0", 1)[0].decode(), "magic": h[257:265],
        })
        long_name = None
    return entries, records


def source_files(folder):
    out = set()
    for dirpath, _, files in os.walk(folder):
        for f in files:
            out.add("./" + os.path.relpath(os.path.join(dirpath, f), folder).replace(os.sep, "/"))
    return out


def source_dirs(folder):
    out = {"./"}
    for dirpath, dirs, _ in os.walk(folder):
        for d in dirs:
            out.add("./" + os.path.relpath(os.path.join(dirpath, d), folder).replace(os.sep, "/")
                    + "/")
    return out


class Archives(unittest.TestCase):
    def archive(self, name):
        with open(os.path.join(ARGS.archives, name), "rb") as f:
            return f.read()

    def check_common(self, data):
        """Properties every embedded archive has; returns its members."""
        # gzip without a file name and with a zero time, so the bytes do not depend on the build.
        self.assertEqual(data[:3], b"\x1f\x8b\x08")
        self.assertEqual(data[3] & 0x08, 0, "gzip header carries a file name")
        self.assertEqual(struct.unpack("<I", data[4:8])[0], 0, "gzip header carries a time")
        raw = gzip.decompress(data)
        entries, _ = tar_entries(raw)
        self.assertTrue(entries)
        names = [e["name"] for e in entries]
        self.assertEqual(len(names), len(set(names)), "a name occurs twice")
        for e in entries:
            name = e["name"]
            self.assertEqual(e["magic"], b"ustar  \0", "not a GNU tar header: " + name)
            self.assertTrue(name.startswith("./"), name)
            self.assertEqual((e["uid"], e["gid"]), (0, 0), name)
            self.assertIn(e["uname"], ("", "root"), name)
            self.assertIn(e["gname"], ("", "root"), name)
            self.assertEqual(e["mtime"], entries[0]["mtime"], name)
            if e["type"] == b"5":
                self.assertTrue(name.endswith("/"), name)
                self.assertEqual(e["mode"], 0o777, name)
            else:
                self.assertEqual(e["type"], b"0", name)
                want = 0o777 if os.path.splitext(name)[1].lower() in SCRIPTABLE else 0o666
                self.assertEqual(e["mode"], want, name)
        return {e["name"]: e for e in entries}, raw

    def test_skeleton_and_initial_hold_their_trees_with_every_folder(self):
        for archive, folder in (("skeleton.tar.gz", "skeleton"), ("initial.tar.gz", "initial")):
            with self.subTest(archive):
                members, _ = self.check_common(self.archive(archive))
                src = os.path.join(ARGS.source, "assets", "src", folder)
                dirs = {n for n, e in members.items() if e["type"] == b"5"}
                files = {n for n, e in members.items() if e["type"] == b"0"}
                self.assertEqual(dirs, source_dirs(src))
                self.assertEqual(files, source_files(src))
        skeleton, _ = self.check_common(self.archive("skeleton.tar.gz"))
        for name in ("./etc/zendrel/zendrel.toml.skeleton",
                     "./etc/zendrel/credentials/snmp/999-example.toml.skeleton",
                     "./etc/zendrel/credentials/ssh/999-example.toml.skeleton",
                     "./etc/zendrel/credentials/winrm/999-example.toml.skeleton",
                     "./Prompts/prompt.bat", "./Prompts/prompt.ps1", "./Scripts/zendrel.bat"):
            self.assertIn(name, skeleton)
        initial, _ = self.check_common(self.archive("initial.tar.gz"))
        self.assertEqual({n for n, e in initial.items() if e["type"] == b"0"},
                         {"./etc/zendrel/credentials/snmp/999-default.toml"})

    def test_runtime_holds_only_files_with_the_agent(self):
        members, raw = self.check_common(self.archive("zendrel.tar.gz"))
        self.assertTrue(all(e["type"] == b"0" for e in members.values()))
        src = os.path.join(ARGS.source, "assets", "src", "runtime")
        self.assertEqual(set(members), source_files(src) | {"./Scripts/zendrel.exe"})
        with tarfile.open(fileobj=io.BytesIO(raw)) as tar:
            exe = tar.extractfile("./Scripts/zendrel.exe").read()
            activate = tar.extractfile("./Scripts/activate.bat").read()
        with open(ARGS.standin, "rb") as f:
            self.assertEqual(exe, f.read())
        self.assertEqual(exe[:2], b"MZ")
        self.assertIn(b"\r\n", activate)
        self.assertNotIn(b"\n", activate.replace(b"\r\n", b""), "batch file with bare line feeds")
        # A name over 100 bytes travels in a GNU long-name record.
        self.assertEqual(tar_entries(raw)[1], sum(len(n) > 100 for n in members))
        self.assertGreater(tar_entries(raw)[1], 0)

    def test_archives_do_not_depend_on_the_files_times_or_modes(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "src")
            shutil.copytree(os.path.join(ARGS.source, "assets", "src"), src)
            for dirpath, _, files in os.walk(src):
                for f in files:
                    p = os.path.join(dirpath, f)
                    os.chmod(p, 0o600)
                    os.utime(p, (1234567890, 1234567890))
            cases = (("skeleton.tar.gz", "skeleton", []), ("initial.tar.gz", "initial", []),
                     ("zendrel.tar.gz", "runtime",
                      ["--no-dirs", "--add", "Scripts/zendrel.exe=" + ARGS.standin]))
            for archive, folder, extra in cases:
                with self.subTest(archive):
                    out = os.path.join(tmp, archive)
                    subprocess.run([sys.executable, ARGS.packer, "--output", out, *extra,
                                    os.path.join(src, folder)], check=True)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), self.archive(archive))

    def test_agent_builds_to_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "zendrel.exe")
            subprocess.run([ARGS.cxx, *ARGS.cxx_flags.split(";"), "-o", out,
                            os.path.join(ARGS.source, "tools", "standin", "zendrel_standin.cpp"),
                            ], check=True, cwd=tmp)
            with open(out, "rb") as a, open(ARGS.standin, "rb") as b:
                self.assertEqual(a.read(), b.read())


class StaticAssets(unittest.TestCase):
    def path(self, *parts):
        return os.path.join(ARGS.source, "assets", *parts)

    def test_generated_files_are_current(self):
        for script in ("make_icons.py", "make_package_assets.py"):
            with self.subTest(script):
                r = subprocess.run([sys.executable,
                                    os.path.join(ARGS.source, "scripts", script), "--check"],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)

    def test_icons_hold_six_32_bit_images(self):
        for name in ("installer.ico", "zendrel.ico", "uninstaller.ico"):
            with self.subTest(name):
                with open(self.path("internal", name), "rb") as f:
                    data = f.read()
                reserved, kind, count = struct.unpack("<HHH", data[:6])
                self.assertEqual((reserved, kind, count), (0, 1, 6))
                sizes = []
                for i in range(count):
                    w, h, colours, _, planes, bpp, size, offset = struct.unpack(
                        "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
                    side = w or 256
                    self.assertEqual((w, colours, planes, bpp), (h, 0, 1, 32))
                    self.assertLessEqual(offset + size, len(data))
                    image = data[offset:offset + size]
                    if image[:8] == b"\x89PNG\r\n\x1a\n":
                        iw, ih, depth, ctype = struct.unpack(">IIBB", image[16:26])
                        self.assertEqual((iw, ih, depth, ctype), (side, side, 8, 6))
                    else:
                        hsize, bw, bh, bplanes, bbpp = struct.unpack("<IiiHH", image[:16])
                        self.assertEqual((hsize, bw, bh, bplanes, bbpp),
                                         (40, side, 2 * side, 1, 32))
                        mask = (side + 31) // 32 * 4 * side
                        self.assertEqual(size, 40 + side * side * 4 + mask)
                    sizes.append(side)
                self.assertEqual(sizes, [256, 128, 64, 48, 32, 16])

    def test_manifest_asks_for_administrator_rights(self):
        root = ET.parse(self.path("internal", "installer.exe.manifest")).getroot()
        levels = root.findall(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual(len(levels), 1)
        self.assertEqual(levels[0].attrib, {"level": "requireAdministrator", "uiAccess": "false"})

    def test_versions_and_graph_name_the_runtime_packages(self):
        with open(self.path("windows", "versions.json"), "rb") as f:
            text = f.read()
        self.assertNotIn(b"\n", text)
        versions = json.loads(text)
        self.assertRegex(versions["@release"], r"^\d{8}\.\d+$")
        self.assertRegex(versions["zendrel"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(versions["wendrix-networks"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(versions["gorvane"], r"^\d+\.\d+\.\d+\.dev\d+\+g[0-9a-f]{7}\.d\d{8}$")
        self.assertTrue(all(isinstance(v, str) for v in versions.values()))
        # The packages as the runtime archive carries them.
        packages = {}
        with tarfile.open(os.path.join(ARGS.archives, "zendrel.tar.gz")) as tar:
            for m in tar.getmembers():
                if m.name.endswith("/PACKAGE"):
                    fields = dict(line.split(": ", 1) for line in
                                  tar.extractfile(m).read().decode().splitlines())
                    packages[fields["Name"]] = fields
        self.assertIn("zendrel", packages)
        self.assertEqual(set(versions) - {"@release", "gorvane"}, set(packages))
        for name, fields in packages.items():
            self.assertEqual(versions[name], fields["Version"], name)
        with open(self.path("windows", "dependency-tree.gv"), encoding="utf-8") as f:
            gv = f.read()
        nodes = dict(re.findall(r'^\s*"([^"]+)" \[label="([^"]*)"\];$', gv, re.M))
        edges = set(re.findall(r'^\s*"([^"]+)" -> "([^"]+)";$', gv, re.M))
        self.assertEqual(set(nodes), set(packages))
        want_edges = set()
        for name, fields in packages.items():
            self.assertEqual(nodes[name].split("\\n"),
                             [name, fields["Version"], fields["License"]])
            for r in filter(None, (x.strip() for x in fields["Requires"].split(","))):
                want_edges.add((name, r))
        self.assertEqual(edges, want_edges)
        svg = ET.parse(self.path("windows", "dependency-tree.gv.svg")).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual({g.find(ns + "title").text for g in svg.iter(ns + "g")}, set(packages))
        drawn = {p.find(ns + "title").text for p in svg.iter(ns + "path")
                 if p.get("class") == "edge"}
        self.assertEqual(drawn, {f"{a}->{b}" for a, b in want_edges})


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--archives", required=True, help="folder of the built archives")
    ap.add_argument("--standin", required=True, help="the built stand-in zendrel.exe")
    ap.add_argument("--packer", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--cxx-flags", required=True, help="the agent's compile flags, ;-separated")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
