#!/usr/bin/env python3
"""The stand-in product under Wine: the control script drives the agent as the installer does."""
import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGS = None


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env(**extra):
    env = {k: v for k, v in os.environ.items() if k.upper() != "ZENDREL_HOME"}
    env.setdefault("WINEPREFIX", os.path.join(os.path.expanduser("~"), ".wine-zendrel"))
    env["WINEDEBUG"] = "-all"
    env.update(extra)
    return env


def install(prefix):
    """Lays the three archives out as the installer does: the runtime into a fresh env."""
    shutil.rmtree(os.path.join(prefix, "env"), ignore_errors=True)
    for archive, dest, keep in (("skeleton.tar.gz", "", False), ("initial.tar.gz", "", True),
                                ("zendrel.tar.gz", "env", True)):
        with tarfile.open(os.path.join(ARGS.archives, archive)) as tar:
            for m in tar.getmembers():
                target = os.path.join(prefix, dest, m.name)
                if m.isdir():
                    os.makedirs(target, exist_ok=True)
                elif not (keep and os.path.exists(target)):
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    with open(target, "wb") as f:
                        f.write(tar.extractfile(m).read())


class ControlScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Wine's services outlive the first program of a prefix and keep its streams open;
        # start them detached so that they never hold the pipes of the runs below.
        env = wine_env()
        subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.prefix = os.path.join(self.tmp.name, "zendrel home")
        install(self.prefix)

    def tearDown(self):
        self.tmp.cleanup()

    def script(self, *args, **env):
        return self.run_wine("cmd", "/c",
                             windows_path(os.path.join(self.prefix, "Scripts", "zendrel.bat")),
                             *args, **env)

    def agent(self, *args, **env):
        return self.run_wine(os.path.join(self.prefix, "env", "Scripts", "zendrel.exe"), *args,
                             **env)

    def run_wine(self, *args, **env):
        return subprocess.run(["wine", *args], env=wine_env(**env), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)

    def test_config_is_stored_and_read_back(self):
        r = self.script("config", "connect.host", "h")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.script("config", "connect.host")
        self.assertEqual((r.returncode, r.stdout.strip()), (0, b"h"), r.stderr)
        r = self.script("config", "connect.port")
        self.assertEqual((r.returncode, r.stdout), (0, b""), r.stderr)
        with open(os.path.join(self.prefix, "etc", "zendrel", "settings.conf"), "rb") as f:
            self.assertIn(b"\nconnect.host=h\n", f.read())

    def test_service_state_is_recorded(self):
        state = os.path.join(self.prefix, "var", "zendrel", "service.state")
        for action in ("install", "uninstall", "install"):
            r = self.script("service", action)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(state, "rb") as f:
                self.assertEqual(f.read(), action.encode() + b"ed\n")

    def test_other_commands_fail_through_the_script(self):
        for args in (("start",), ("service", "restart"), ("config",),
                     ("config", "a", "b", "c"), ("config", "bad=key", "v")):
            with self.subTest(args):
                r = self.script(*args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"zendrel: ", r.stderr)
                self.assertEqual(r.stdout, b"")

    def test_values_are_kept_literally(self):
        values = ("two words", 'a"quote', "a&b|c<d>e^f", "100%PATH%!x!", "caf\u00e9 \u6771\u4eac",
                  "back\\slash\\", "")
        for i, value in enumerate(values):
            with self.subTest(value):
                key = f"k{i}"
                r = self.agent("config", key, value)
                self.assertEqual(r.returncode, 0, r.stderr)
                r = self.agent("config", key)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, value.encode("utf-8") + b"\n")
        # Through the script, the way a caller's command line quotes it. Wine's launcher cannot
        # hand cmd /c a line with several quoted words, so a batch file holds that line.
        caller = os.path.join(self.tmp.name, "caller.bat")
        script = windows_path(os.path.join(self.prefix, "Scripts", "zendrel.bat"))
        with open(caller, "w", newline="\r\n") as f:
            f.write(f'@call "{script}" config connect.token "with blanks & more"\n'
                    "@exit /b %ERRORLEVEL%\n")
        r = self.run_wine("cmd", "/c", windows_path(caller))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.script("config", "connect.token").stdout.strip(),
                         b"with blanks & more")

    def test_activation_puts_the_runtime_first_on_the_path(self):
        caller = os.path.join(self.tmp.name, "caller.bat")
        prefix = windows_path(self.prefix)
        with open(caller, "w", newline="\r\n") as f:
            f.write(f'@call "{prefix}\\env\\Scripts\\activate.bat" "{prefix}"\n'
                    "@echo %PATH%\n")
        r = self.run_wine("cmd", "/c", windows_path(caller))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(prefix.encode() + b"\\env\\Scripts;"), r.stdout)

    def test_command_prompt_opens_in_the_prefix(self):
        prefix = windows_path(self.prefix)
        r = subprocess.run(["wine", "cmd", "/c", prefix + "\\Prompts\\prompt.bat"],
                           env=wine_env(), input=b"echo [%CD%] [%PATH%]\r\n",
                           capture_output=True, timeout=120)
        self.assertTrue(r.stdout.startswith(b"zendrel\r\nby Brennick\r\n"), r.stdout)
        self.assertIn(f"[{prefix}] [{prefix}\\Scripts;".encode(), r.stdout)

    def test_reinstallation_keeps_what_the_first_stored(self):
        self.assertEqual(self.script("config", "connect.host", "first.example").returncode, 0)
        self.assertEqual(self.script("service", "install").returncode, 0)
        self.assertEqual(self.script("service", "uninstall").returncode, 0)
        install(self.prefix)
        r = self.script("config", "connect.host")
        self.assertEqual((r.returncode, r.stdout.strip()), (0, b"first.example"), r.stderr)

    def test_home_can_be_set_from_outside(self):
        other = os.path.join(self.tmp.name, "other")
        os.makedirs(other)
        install(other)
        r = self.script("config", "connect.host", "there", ZENDREL_HOME=windows_path(other))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.agent("config", "connect.host",
                                    ZENDREL_HOME=windows_path(other)).stdout, b"there\n")
        self.assertEqual(self.script("config", "connect.host").stdout, b"")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--archives", required=True, help="folder of the built archives")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
