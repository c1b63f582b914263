#!/usr/bin/env python3
"""The version stamp follows the checkout at every plain build: a scratch clone of this checkout
is built once; after a commit, and then after an uncommitted change, `cmake --build` alone gives
a `-version` that names the new revision, and then the dirty mark. A build with nothing changed
leaves the installer as it was."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(*cmd, cwd=None):
    r = subprocess.run(list(cmd), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError("%s: %s%s" % (" ".join(cmd), r.stdout, r.stderr))
    return r.stdout


class VersionStamp(unittest.TestCase):
    def test_plain_build_follows_commit_and_change(self):
        with tempfile.TemporaryDirectory(prefix="stamp-") as work:
            src = os.path.join(work, "src")
            build = os.path.join(work, "build")
            installer = os.path.join(build, "installer")
            git = [ARGS.git, "-C", src, "-c", "user.name=Stamp Test", "-c", "user.email=stamp@example.invalid"]
            run(ARGS.git, "clone", "--quiet", ARGS.source, src)
            run(ARGS.cmake, "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release")

            def build_and_version():
                run(ARGS.cmake, "--build", build, "--target", "installer", "-j", "4")
                out = run(installer, "-version")
                lines = [l for l in out.splitlines() if l.strip().startswith("plaudin:")]
                self.assertEqual(len(lines), 1, out)
                return lines[0].split()[-1]

            first = build_and_version()
            self.assertFalse(first.endswith("-dirty"), first)

            run(*git, "commit", "--quiet", "--allow-empty", "-m", "next revision")
            rev = run(*git, "rev-parse", "--short=7", "HEAD").strip()
            committed = build_and_version()
            self.assertTrue(committed.endswith("-g" + rev), (first, committed, rev))

            with open(os.path.join(src, "README.md"), "a") as f:
                f.write("an uncommitted change\n")
            self.assertEqual(build_and_version(), committed + "-dirty")

            before = os.stat(installer).st_mtime_ns
            self.assertEqual(build_and_version(), committed + "-dirty")
            self.assertEqual(os.stat(installer).st_mtime_ns, before, "a build with nothing changed relinked")


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--cmake", required=True)
    p.add_argument("--git", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
