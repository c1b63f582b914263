#!/usr/bin/env python3
"""An asset missing from the source folders fails the configure step and names itself: an
installer built without it would find out only once it had changed an installation. The copy
with every asset configures, and names what the test builds of a damaged installer leave out."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def configure(src, build):
    return subprocess.run([ARGS.cmake, "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


class MissingAsset(unittest.TestCase):
    def test_configure_fails_without_an_asset(self):
        with tempfile.TemporaryDirectory(prefix="assets-") as work:
            src = os.path.join(work, "src")
            shutil.copytree(ARGS.source, src, symlinks=True,
                            ignore=lambda d, names: [n for n in names if d == ARGS.source and n in ("build", ".git")])
            whole = configure(src, os.path.join(work, "whole"))
            self.assertEqual(whole.returncode, 0, whole.stdout[-2000:] + whole.stderr[-2000:])
            self.assertIn("A test build of the installer leaves out /assets/internal/zendrel.ico on purpose",
                          whole.stdout)
            for name in ("/assets/internal/zendrel.ico", "/assets/internal/uninstaller.bat"):
                with self.subTest(name):
                    path = src + name
                    saved = path + ".saved"
                    os.rename(path, saved)
                    try:
                        r = configure(src, os.path.join(work, "without-" + os.path.basename(name)))
                    finally:
                        os.rename(saved, path)
                    self.assertNotEqual(r.returncode, 0, r.stdout[-2000:])
                    text = " ".join((r.stdout + r.stderr).split())
                    self.assertIn(f"asset {name} is missing", text)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--cmake", required=True)
    ARGS, rest = p.parse_known_args()
    ARGS.source = os.path.abspath(ARGS.source)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
