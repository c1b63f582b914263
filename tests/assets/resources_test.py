#!/usr/bin/env python3
"""installer.exe carries the manifest and the installer's icon as Windows resources."""
import argparse
import os
import struct
import sys
import unittest

ARGS = None
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def resources(pe):
    """{type id: {name id: bytes}} of a PE32+ file, first language of each resource."""
    at = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[at:at + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    sections, opt_size = struct.unpack_from("<H12xH", pe, at + 6)
    opt = at + 24
    if struct.unpack_from("<H", pe, opt)[0] != 0x20B:
        raise ValueError("not PE32+")
    rsrc_rva = struct.unpack_from("<I", pe, opt + 112 + 2 * 8)[0]
    table = []
    for i in range(sections):
        _, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", pe, opt + opt_size + 40 * i)
        table.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, rawptr in table:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError(f"RVA {rva:#x} in no section")

    base = offset(rsrc_rva)

    def directory(off):
        named, ids = struct.unpack_from("<12xHH", pe, base + off)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", pe, base + off + 16 + 8 * i)
            yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

    out = {}
    for kind, sub, is_dir in directory(0):
        if not is_dir:
            continue
        for name, langs, _ in directory(sub):
            _, leaf, _ = next(directory(langs))
            rva, size = struct.unpack_from("<II", pe, base + leaf)
            out.setdefault(kind, {})[name] = pe[offset(rva):offset(rva) + size]
    return out


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.exe, "rb") as f:
            cls.res = resources(f.read())

    def test_manifest_is_the_asset(self):
        with open(os.path.join(ARGS.assets, "installer.exe.manifest"), "rb") as f:
            self.assertEqual(self.res[RT_MANIFEST][1], f.read())

    def test_icon_holds_the_six_images_of_the_asset(self):
        with open(os.path.join(ARGS.assets, "installer.ico"), "rb") as f:
            ico = f.read()
        count = struct.unpack_from("<H", ico, 4)[0]
        group = self.res[RT_GROUP_ICON][1]
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 1, count))
        for i in range(count):
            w, h, _, _, _, bpp, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            fw, fh, _, _, _, fbpp, fsize, foff = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
            self.assertEqual((w, h, bpp, size), (fw, fh, fbpp, fsize))
            self.assertEqual(self.res[RT_ICON][ident], ico[foff:foff + fsize])


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--assets", required=True, help="the folder assets/internal")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
