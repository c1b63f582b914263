#!/usr/bin/env python3
"""Whole runs of the built installer, one row of the table in cases() each: command line, standard input or keys
at a terminal, the prefix before the run, and what an administrator would check afterwards (exit
status, the last block on the console, the stage titles, install.log and the tree). Every row also
proves that the token is nowhere in clear. Natively, or with --wine the Windows build under Wine."""
import argparse
import concurrent.futures
import contextlib
import dataclasses
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest
import zipfile
from typing import Callable, Optional

ARGS = None

TOKEN = "e2e-Tk9fQ7-live"
OLD_TOKEN = "first-Zq81-run"
# Every character that cmd.exe or the agent's splitting could take for its own, but the percent
# sign, which Wine's cmd.exe expands where Windows does not.
ODD_TOKEN = "a b&c|d<e>f^g(h)i\"j!k\\\"l'm \\n\\"
HOST = "agent.example.net"
OLD_HOST = "old.example.net"
OLD_PORT = "8443"
OLD_PROTOCOL = "ws"
THANKS = "Thanks for installing zendrel, Brennick. Inc."
PAUSE = "Please hit any key to continue..."
RULE_ERR = "*" * 85
RULE_CRIT = "!" * 85
LOG_LINE = re.compile(r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [\w.]+:[1-9]\d*: (debug|info|warn|error): .*")
LOCK_BLOCK = ("\n" + RULE_ERR + "\n\nError: another installer is running on this machine: wait until it has ended, "
              "then retry\n\n" + RULE_ERR + "\n")
# Under Wine every run of the Wine prefix meets the same machine-wide lock, so rows that run side
# by side take turns for their runs; natively each row's lock file lies in its own TMPDIR.
TURN = threading.RLock()
# Above every test's own write limit: the log of a whole run is far smaller.
FSIZE_LIMIT = 64 * 1024
LIMITED = ("import os, resource, signal, sys; signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
           "n = int(sys.argv[1]); resource.setrlimit(resource.RLIMIT_FSIZE, (n, n)); "
           "os.execvp(sys.argv[2], sys.argv[2:])")

TITLES = {
    "prefix": "zendrel will be installed into the following zendrel installation directory (Prefix):",
    "ask-prefix": "Please confirm or refill the zendrel installation directory (Prefix):",
    "collect": "Collecting config values from installed zendrel ...",
    "ask-settings": "Please confirm informations below for connecting to your space in the Valdrum cloud:",
    "settings": "zendrel will connect to your space in the Valdrum cloud with the following informations:",
    "backup": "Backing up the installed zendrel ...",
    "install": "Installing zendrel into {prefix} ...",
    "apply": "Applying zendrel config ...",
    "service": "Installing zendrel service/daemon ...",
    "uninstaller": "Creating uninstaller ...",
    "shortcuts": "Creating shortcuts ...",
    "thanks": THANKS,
}
ALL = "prefix settings install apply service uninstaller shortcuts thanks"
AGAIN = "prefix collect settings backup install apply service uninstaller shortcuts thanks"

SUCCESS_TAIL = ["Creating shortcuts ...", "", "  Extracting icon files from assets ...",
                "re:  Creating shortcut files in .*Brennick.zendrel \\.\\.\\.", "", THANKS]
GENERAL_TAIL = ["", RULE_ERR, "", "re:Error: (?P<error>.+)", "",
                "Please send install.log to Valdrum cloud support team when you need support.", "",
                RULE_ERR]
CRITICAL_TAIL = ["", RULE_CRIT, "", "re:CRITICAL: (?P<error>.+)", "",
                 "It seems the installer binary has damaged and cannot continue the installation.",
                 "Please download a new installer binary and retry.", "", RULE_CRIT]
BACKUP_TAIL = ["", "re:(?P<error>.+)", "Please backup and remove {prefix} manually and retry"]


class Ctx:
    """One row's scratch folders and the way to run the installer in them."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.wine = ARGS.wine
        self.cwd = self.mk("work")
        self.home = self.mk("home")
        self.bin = self.mk("bin")
        self.feed = self.mk("feed")  # inputs with the token: not the installer's writing
        self.sysroot = self.mk("sys")
        self.prefix_dir = os.path.join(self.mk("inst"), "zendrel home")
        self.record = os.path.join(self.bin, "powershell.rec")
        self.planted = os.path.join(self.bin, "planted.rec")
        self.saved = {}
        # Natively the Npcap library is looked for here; Wine sets SystemRoot itself and ships one.
        os.makedirs(os.path.join(self.sysroot, "System32"))
        with open(os.path.join(self.sysroot, "System32", "wpcap.dll"), "wb"):
            pass
        # A recording stand-in for the system's PowerShell (under Wine the Wine prefix's own, put in
        # place by main), and a planted one on PATH that must never run: natively it leaves a
        # mark, under Wine it is no program at all, so a start of it fails the shortcuts.
        if not self.wine:
            system = os.path.join(self.sysroot, "System32", "WindowsPowerShell", "v1.0")
            os.makedirs(system)
            shutil.copy(ARGS.recorder, os.path.join(system, "powershell.exe"))
        ps = os.path.join(self.bin, "powershell.exe" if self.wine else "powershell")
        with open(ps, "w") as f:
            f.write(f"#!/bin/sh\necho planted >>{shlex.quote(self.planted)}\n")
        os.chmod(ps, 0o755)
        self.scanned = [self.cwd, self.home, os.path.dirname(self.prefix_dir), self.bin]

    def mk(self, name):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        return path

    def host(self, path):
        """A path as the installer names it."""
        return "Z:" + path.replace("/", "\\") if self.wine else path

    @property
    def prefix(self):
        return self.host(self.prefix_dir)

    @property
    def sep(self):
        return "\\" if self.wine else "/"

    def p(self, rel=""):
        return os.path.join(self.prefix_dir, *rel.split("/")) if rel else self.prefix_dir

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items() if k.upper() not in ("ZENDREL_HOME", "SYSTEMROOT")}
        if self.wine:
            env.setdefault("WINEPREFIX", os.path.join(os.path.expanduser("~"), ".wine-zendrel"))
            env["WINEDEBUG"] = "-all"
            # Wine puts this in front of the search path that the installer sees.
            env["WINEPATH"] = self.host(self.bin)
            env["RECORDER_OUT"] = self.host(self.record)
        else:
            env["SystemRoot"] = self.sysroot
            env["USERPROFILE"] = self.home
            env["PATH"] = self.bin + os.pathsep + env.get("PATH", "")
            env["RECORDER_OUT"] = self.record
            env["ASAN_OPTIONS"] = "detect_leaks=1"
            env["TMPDIR"] = self.tmp
        env.update({k: v.replace("{tmp}", self.host(self.tmp)) for k, v in (extra or {}).items()})
        return env

    def argv(self, program, args):
        exe = {"installer": ARGS.installer, "no-icon": ARGS.no_icon, "no-archive": ARGS.no_archive,
               "corrupt": ARGS.corrupt}[program]
        args = [a.replace("{prefix}", self.prefix) for a in args]
        return (["wine", exe] if self.wine else [exe]) + args

    def turn(self):
        return TURN if self.wine else contextlib.nullcontext()

    def run(self, args, stdin=None, program="installer", env=None, fsize=None, kill_when=None, small_fs=None,
            redirect=None):
        """A run with standard input from a file of the given bytes (None: the null device), or
        from a shell's redirection ("{feed}" standing for an empty folder)."""
        with self.turn():
            return self._run(args, stdin, program, env, fsize, kill_when, small_fs, redirect)

    def _run(self, args, stdin, program, env, fsize, kill_when, small_fs, redirect):
        stdin_file = subprocess.DEVNULL
        if stdin is not None:
            path = os.path.join(self.feed, "stdin")
            with open(path, "wb") as f:
                f.write(stdin)
            stdin_file = open(path, "rb")

        argv = self.argv(program, args)
        if redirect is not None:
            argv = ["sh", "-c", 'exec "$@" ' + redirect.replace("{feed}", shlex.quote(self.feed)), "sh"] + argv
        if fsize is not None:
            # A write past the limit then fails with EFBIG instead of ending the process.
            argv = [sys.executable, "-c", LIMITED, str(fsize)] + argv
        inst = os.path.dirname(self.prefix_dir)
        if small_fs is not None:
            # The prefix's folder on a small file system of its own, which ends with the run:
            # its content is copied out for the checks.
            os.makedirs(inst + ".saved")
            argv = ["unshare", "-rm", "sh", "-c", SMALL_FS, "sh", str(small_fs), inst, inst + ".saved"] + argv
        proc = subprocess.Popen(argv, cwd=self.cwd, env=self.env(env), stdin=stdin_file, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if kill_when is not None:
            deadline = time.monotonic() + 120
            while proc.poll() is None and time.monotonic() < deadline:
                if kill_when.search(self.read_log() or ""):
                    proc.send_signal(signal.SIGKILL)
                    break
                time.sleep(0.0005)
        out, err = proc.communicate(timeout=300)
        if stdin_file is not subprocess.DEVNULL:
            stdin_file.close()
        if small_fs is not None:
            if proc.returncode == NO_MOUNT:
                raise unittest.SkipTest("no small file system can be mounted here: " + err.decode()[-300:])
            os.rmdir(inst)
            os.rename(inst + ".saved", inst)
        return Result(proc.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                      self.read_log())

    def run_at_terminal(self, args, keys, program="installer"):
        """A run whose standard input is a terminal (tmux); keys: (text awaited on either output
        stream, keys sent then). Standard output and error still go to files."""
        with self.turn():
            return self._run_at_terminal(args, keys, program)

    def _run_at_terminal(self, args, keys, program):
        out, err, rc = (os.path.join(self.feed, n) for n in ("out", "err", "rc"))
        script = os.path.join(self.feed, "run.sh")
        env = self.env()
        with open(script, "w") as f:
            f.write("#!/bin/sh\n")
            # Ctrl+C goes to the whole foreground group; the shell must live on to record the status.
            f.write("trap : INT\n")
            for k in ("PATH", "WINEPREFIX", "WINEDEBUG", "WINEPATH", "RECORDER_OUT", "SystemRoot",
                      "USERPROFILE", "ASAN_OPTIONS", "TMPDIR"):
                if k in env:
                    f.write(f"export {k}={shlex.quote(env[k])}\n")
            f.write(f"cd {shlex.quote(self.cwd)}\n")
            f.write(" ".join(shlex.quote(a) for a in self.argv(program, args)) +
                    f" >{shlex.quote(out)} 2>{shlex.quote(err)}\n")
            f.write(f"echo $? >{shlex.quote(rc)}.part && mv {shlex.quote(rc)}.part {shlex.quote(rc)}\n")
            f.write("sleep 600\n")
        os.chmod(script, 0o755)
        sock = f"e2e-{os.getpid()}-{id(self)}"
        tmux = ["tmux", "-L", sock, "-f", "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-s", "run", "-x", "200", "-y", "50", script], check=True)
        try:
            for awaited, sent in keys:
                deadline = time.monotonic() + 120
                while awaited not in read(out) + read(err):
                    if os.path.exists(rc) or time.monotonic() > deadline:
                        raise AssertionError(f"never saw {awaited!r}: {read(out)[-300:]!r} {read(err)[-300:]!r}")
                    time.sleep(0.05)
                time.sleep(0.3)  # the reader is waiting for keys by now
                for key in sent:
                    subprocess.run(tmux + ["send-keys", "-t", "run", key], check=True)
                    time.sleep(0.2)
            deadline = time.monotonic() + 120
            while not os.path.exists(rc):
                if time.monotonic() > deadline:
                    raise AssertionError(f"no end: {read(out)[-300:]!r} {read(err)[-300:]!r}")
                time.sleep(0.05)
        finally:
            subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        return Result(int(read(rc)), read(out), read(err), self.read_log())

    def read_log(self):
        path = os.path.join(self.cwd, "install.log")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    _menu = None

    def start_menu(self):
        """Under Wine the profile is the Wine prefix's own: USERPROFILE is set by Wine."""
        if not self.wine:
            return None
        if Ctx._menu is None:
            Ctx._menu = self.find_start_menu()
        return Ctx._menu

    def find_start_menu(self):
        r = subprocess.run(["wine", "cmd", "/c", "echo %USERPROFILE%"], env=self.env(), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
        r = subprocess.run(["winepath", "-u", r.stdout.strip()], env=self.env(), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
        return os.path.join(r.stdout.strip(), "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Brennick", "zendrel")


@dataclasses.dataclass
class Result:
    status: int
    out: str
    err: str
    log: Optional[str]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def archive_bytes(name, member):
    with tarfile.open(os.path.join(ARGS.archives, name)) as tar:
        return tar.extractfile("./" + member).read()


# ---- prior states of the prefix --------------------------------------------------------------

def installed(ctx, *args):
    """A first installation by the installer itself, then changes that a user might make."""
    r = ctx.run(["-batch", "-prefix", "{prefix}", "-host", OLD_HOST, "-token-from-stdin", *args],
                stdin=OLD_TOKEN.encode() + b"\r\n")
    assert r.status == 0, r.out[-2000:]
    for rel, data in (("etc/zendrel/zendrel.toml.skeleton", b"edited skeleton\n"),
                      ("etc/zendrel/credentials/snmp/999-default.toml", b"edited initial\n"),
                      ("env/stale.txt", b"from the first runtime\n"), ("notes.txt", b"kept by the user\n")):
        with open(ctx.p(rel), "wb") as f:
            f.write(data)
    ctx.saved["settings"] = read(ctx.p("etc/zendrel/settings.conf"))


def backed_up(ctx):
    """Installed, then installed again, so that one backup exists; its bytes are kept."""
    installed(ctx)
    r = ctx.run(["-batch", "-prefix", "{prefix}", "-skip-config"])
    assert r.status == 0, r.out[-2000:]
    (zip_path,) = backups(ctx)
    # A backup's name holds its second: the next run must not meet this one's name.
    time.sleep(1.05 - time.time() % 1)
    with open(zip_path, "rb") as f:
        ctx.saved["backup"] = (zip_path, f.read())


def name_taken(ctx):
    """Installed, with the backup's name for every second of the coming minute already taken."""
    installed(ctx)
    folder = ctx.p("var/zendrel")
    os.makedirs(folder, exist_ok=True)
    now = time.time()
    for s in range(-2, 90):
        name = time.strftime("zendrel_%Y%m%d%H%M%S.zip", time.localtime(now + s))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"taken\n")
    ctx.saved["taken"] = sorted(n for n in os.listdir(folder) if n.endswith(".zip"))


def tree_bytes(root):
    """Every path below root with its bytes (None for a folder)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), root)] = f.read()
    return found


def installed_env_kept(ctx):
    """Installed, with the runtime's tree as it stands kept for comparison."""
    installed(ctx)
    ctx.saved["env"] = tree_bytes(ctx.p("env"))


def env_gone(ctx):
    """Installed with port and protocol of its own, then env removed, as a re-installation killed
    while it extracts leaves it."""
    installed(ctx, "-port", OLD_PORT, "-protocol", OLD_PROTOCOL)
    shutil.rmtree(ctx.p("env"))


def name_taken_script_recorded(ctx):
    """Backup names taken, the runtime kept for comparison, and a control script that records
    each call outside the prefix."""
    name_taken(ctx)
    ctx.saved["env"] = tree_bytes(ctx.p("env"))
    record_control_script(ctx)


# A uid that no account of the machine has: another user's, as far as the installer can tell.
STRANGER = 54321


def record_control_script(ctx):
    """The control script replaced by one that records each call outside the prefix."""
    record = ctx.host(os.path.join(ctx.feed, "control.rec"))
    with open(ctx.p("Scripts/zendrel.bat"), "wb") as f:
        if ctx.wine:
            f.write(b'@echo %*>>"' + record.encode() + b'"\r\n@exit /b 0\r\n')
        else:
            f.write(b'#!/bin/sh\necho "$@" >>' + shlex.quote(record).encode() + b'\n')
    os.chmod(ctx.p("Scripts/zendrel.bat"), 0o755)


def untrusted(rel, owner=STRANGER, mode=None, plant=False, script=True):
    """Installed (or, without a script, a bare prefix), then one path of it or above it given to
    another user or opened to others; the tree kept for comparison."""
    def prior(ctx):
        if script:
            installed(ctx)
            record_control_script(ctx)
        else:
            os.makedirs(ctx.p("env"))
            with open(ctx.p("env/kept.txt"), "wb") as f:
                f.write(b"kept\n")
        path = os.path.join(ctx.p(), *rel.split("/")) if rel != ".." else os.path.dirname(ctx.p())
        if plant:
            with open(path, "wb") as f:
                f.write(b"MZ planted\n")
        if owner is not None:
            os.chown(path, owner, -1)
        if mode is not None:
            os.chmod(path, mode)
        ctx.saved["tree"] = tree_bytes(ctx.p())
    return prior


def prefix_untouched(t, ctx, r):
    t.assertEqual(tree_bytes(ctx.p()), ctx.saved["tree"])


def parent_taken(mode=None, owner=STRANGER):
    """No installation; the folder that would hold it given to another user or opened to others."""
    def prior(ctx):
        inst = os.path.dirname(ctx.p())
        if owner is not None:
            os.chown(inst, owner, -1)
        if mode is not None:
            os.chmod(inst, mode)
    return prior


BLOB = 4 * 1024 * 1024


def var_spelled_otherwise(ctx):
    """Installed, with var spelled Var and a few MB in Var\zendrel that do not compress."""
    installed(ctx)
    if os.path.isdir(ctx.p("var")):
        os.rename(ctx.p("var"), ctx.p("Var"))
    os.makedirs(ctx.p("Var/zendrel"), exist_ok=True)
    with open(ctx.p("Var/zendrel/agent.db"), "wb") as f:
        f.write(os.urandom(BLOB))
    ctx.saved["prefix size"] = sum(len(v or b"") for v in tree_bytes(ctx.p()).values())


def prefix_is_file(ctx):
    os.makedirs(os.path.dirname(ctx.prefix_dir), exist_ok=True)
    with open(ctx.prefix_dir, "wb") as f:
        f.write(b"not a folder\n")


def file_for_folder(ctx):
    """Installed, with a file where the skeleton has a folder halfway through its entries."""
    installed(ctx)
    shutil.rmtree(ctx.p("etc/zendrel/credentials"))
    with open(ctx.p("etc/zendrel/credentials"), "wb") as f:
        f.write(b"in the way\n")


# ---- checks of the tree -----------------------------------------------------------------------

def backups(ctx):
    folder = ctx.p("var/zendrel")
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if re.fullmatch(r"zendrel_\d{14}\.zip", n))


def partial_backups(ctx):
    folder = ctx.p("var/zendrel")
    return sorted(n for n in os.listdir(folder) if n.endswith(".partial")) if os.path.isdir(folder) else []


def exists(*rels):
    def check(t, ctx, r):
        for rel in rels:
            t.assertTrue(os.path.exists(ctx.p(rel)), rel)
    return check


def absent(*rels):
    def check(t, ctx, r):
        for rel in rels:
            t.assertFalse(os.path.exists(ctx.p(rel)), rel)
    return check


def holds(rel, data):
    def check(t, ctx, r):
        t.assertEqual(read(ctx.p(rel)).encode(), data, rel)
    return check


def as_shipped(rel, archive="skeleton.tar.gz"):
    def check(t, ctx, r):
        with open(ctx.p(rel), "rb") as f:
            t.assertEqual(f.read(), archive_bytes(archive, rel), rel)
    return check


def icons(t, ctx, r):
    for name in ("zendrel.ico", "uninstaller.ico"):
        with open(ctx.p(name), "rb") as a, open(os.path.join(ARGS.icons, name), "rb") as b:
            t.assertEqual(a.read(), b.read(), name)


def uninstaller(t, ctx, r):
    """The script finds its folder itself: it is the template as shipped."""
    with open(ctx.p("uninstaller.bat"), "rb") as a, open(os.path.join(ARGS.icons, "uninstaller.bat"), "rb") as b:
        t.assertEqual(a.read(), b.read())


def shortcuts_made(t, ctx, r):
    """Three calls of the stand-in PowerShell, one per shortcut."""
    calls = read(ctx.record).count("\n")
    t.assertEqual(calls, 3, read(ctx.record)[:500])


def shortcuts_start_the_prefix(t, ctx, r):
    """The shortcuts name the prefix as the run resolved it, not as it was given."""
    record = read(ctx.record)
    t.assertIn(f"Start-Process -Verb runAs ''{ctx.prefix}\\uninstaller.bat''", record)
    t.assertIn(f"$link.IconLocation = '{ctx.prefix}\\uninstaller.ico'", record)


def settings(**want):
    """The product's stored settings (the stand-in agent runs only under Wine)."""
    def check(t, ctx, r):
        if not ctx.wine:
            t.assertFalse(os.path.exists(ctx.p("etc/zendrel/settings.conf")))
            return
        text = read(ctx.p("etc/zendrel/settings.conf"))
        for key, value in want.items():
            t.assertIn(f"\nconnect.{key}={value}\n", "\n" + text, text)
    return check


def token_read_back(want):
    """The token as the product's control script reports it, run by Wine's cmd.exe."""
    def check(t, ctx, r):
        got = subprocess.run(["wine", "cmd", "/c", "Scripts\\zendrel.bat", "config", "connect.token"],
                             cwd=ctx.p(), env=ctx.env(), stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=120)
        t.assertEqual(got.returncode, 0, got.stderr.decode(errors="replace"))
        t.assertEqual(got.stdout.decode(), want + "\n")
    return check


def settings_untouched(t, ctx, r):
    t.assertEqual(read(ctx.p("etc/zendrel/settings.conf")), ctx.saved["settings"])


def service(state):
    def check(t, ctx, r):
        if ctx.wine:
            t.assertEqual(read(ctx.p("var/zendrel/service.state")), state)
    return check


def no_backup(t, ctx, r):
    t.assertEqual(backups(ctx), [])


def first_installation_backed_up(t, ctx, r):
    """One readable backup that holds the first installation as it stood, without var."""
    found = backups(ctx)
    t.assertEqual(len(found), 1, found)
    zip_readable(t, found[0])
    with zipfile.ZipFile(found[0]) as z:
        names = z.namelist()
        top = {n.split("/")[0] for n in names}
        t.assertEqual(top, {"Prompts", "Scripts", "env", "etc", "notes.txt", "uninstaller.bat", "uninstaller.ico",
                            "zendrel.ico"})
        t.assertEqual(z.read("etc/zendrel/zendrel.toml.skeleton"), b"edited skeleton\n")
        t.assertEqual(z.read("env/stale.txt"), b"from the first runtime\n")
        t.assertEqual(z.read("Scripts/zendrel.bat"), archive_bytes("skeleton.tar.gz", "Scripts/zendrel.bat"))
        if ctx.wine:
            t.assertIn(f"connect.token={OLD_TOKEN}\n", z.read("etc/zendrel/settings.conf").decode())
    name = os.path.basename(found[0])
    t.assertIn(f"  Compressing installed zendrel to {ctx.prefix}{ctx.sep}var{ctx.sep}zendrel{ctx.sep}{name} ...\n",
               r.out)


def zip_readable(t, path):
    with zipfile.ZipFile(path) as z:
        t.assertIsNone(z.testzip(), path)
    if shutil.which("unzip"):
        u = subprocess.run(["unzip", "-tq", path], capture_output=True)
        t.assertEqual(u.returncode, 0, u.stdout + u.stderr)


def earlier_backup_intact(t, ctx, r):
    path, data = ctx.saved["backup"]
    with open(path, "rb") as f:
        t.assertEqual(f.read(), data)
    zip_readable(t, path)


def failed_backup_removed(t, ctx, r):
    """The earlier backup alone: the failed one's file is removed, under either name."""
    t.assertEqual(backups(ctx), [ctx.saved["backup"][0]])
    t.assertEqual(partial_backups(ctx), [])


def taken_names_intact(t, ctx, r):
    folder = ctx.p("var/zendrel")
    t.assertEqual(sorted(n for n in os.listdir(folder) if n.endswith(".zip")), ctx.saved["taken"])
    for n in ctx.saved["taken"]:
        t.assertEqual(read(os.path.join(folder, n)), "taken\n")


def reinstalled(t, ctx, r):
    """Skeleton overwritten, initial configuration kept, runtime replaced, user's files kept."""
    as_shipped("etc/zendrel/zendrel.toml.skeleton")(t, ctx, r)
    holds("etc/zendrel/credentials/snmp/999-default.toml", b"edited initial\n")(t, ctx, r)
    holds("notes.txt", b"kept by the user\n")(t, ctx, r)
    absent("env/stale.txt")(t, ctx, r)
    with open(ctx.p("env/Scripts/zendrel.exe"), "rb") as f:
        t.assertEqual(f.read(), archive_bytes("zendrel.tar.gz", "Scripts/zendrel.exe"))


def untouched_first_installation(t, ctx, r):
    holds("etc/zendrel/zendrel.toml.skeleton", b"edited skeleton\n")(t, ctx, r)
    holds("env/stale.txt", b"from the first runtime\n")(t, ctx, r)


def fresh_tree(t, ctx, r):
    exists("Prompts/prompt.bat", "Prompts/prompt.ps1", "Scripts/zendrel.bat", "env/Scripts/activate.bat",
           "env/Scripts/zendrel.exe")(t, ctx, r)
    as_shipped("etc/zendrel/zendrel.toml.skeleton")(t, ctx, r)
    as_shipped("etc/zendrel/credentials/snmp/999-default.toml", "initial.tar.gz")(t, ctx, r)
    icons(t, ctx, r)
    uninstaller(t, ctx, r)
    no_backup(t, ctx, r)


def control_script_not_run(t, ctx, r):
    t.assertFalse(os.path.exists(os.path.join(ctx.feed, "control.rec")), read(os.path.join(ctx.feed, "control.rec")))


def env_identical(t, ctx, r):
    t.assertEqual(tree_bytes(ctx.p("env")), ctx.saved["env"])


def backup_without_var(t, ctx, r):
    """One backup, readable, smaller than the prefix, with nothing of Var (the backup's own folder)."""
    folder = ctx.p("Var/zendrel")
    found = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".zip")]
    t.assertEqual(len(found), 1, found)
    zip_readable(t, found[0])
    t.assertLess(os.path.getsize(found[0]), ctx.saved["prefix size"])
    with zipfile.ZipFile(found[0]) as z:
        t.assertEqual([n for n in z.namelist() if n.split("/")[0].lower() == "var"], [])
        t.assertIn("env/Scripts/zendrel.exe", z.namelist())
    t.assertEqual(os.path.getsize(ctx.p("Var/zendrel/agent.db")), BLOB)


def config_reads(**want):
    """The product's settings as its control script reads them back (the stand-in runs only under Wine)."""
    def check(t, ctx, r):
        if not ctx.wine:
            return
        for key, value in want.items():
            got = subprocess.run(["wine", "cmd", "/c", ctx.host(ctx.p("Scripts/zendrel.bat")), "config",
                                  "connect." + key], env=ctx.env(), stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=120)
            t.assertEqual((got.returncode, got.stdout.decode().strip()), (0, value), got.stderr[-500:])
    return check


# Names of an installation that no system folder (nor the Unix root, Wine's Z:\) holds itself.
INSTALLED_NAMES = ("Prompts", "Scripts", "uninstaller.bat", "uninstaller.ico", "zendrel.ico")


def wine_drive_c():
    return os.path.join(os.environ.get("WINEPREFIX", os.path.join(os.path.expanduser("~"), ".wine-zendrel")),
                        "drive_c")


def system_powershell():
    return os.path.join(wine_drive_c(), "windows", "system32", "WindowsPowerShell", "v1.0", "powershell.exe")


@contextlib.contextmanager
def recording_system_powershell():
    """Under Wine the installer runs the Wine prefix's own PowerShell, a stub that writes nothing:
    the recorder stands in for it while the rows run. Without RECORDER_OUT it too ends with 0 and
    does nothing. The tests that run the installer take turns, so none sees it half done."""
    path = system_powershell()
    aside = path + ".zendrel-e2e"
    # A run that was killed left the stub aside already.
    if os.path.exists(path) and not os.path.exists(aside):
        os.rename(path, aside)
    shutil.copy(ARGS.recorder, path)
    try:
        yield
    finally:
        if os.path.exists(aside):
            os.replace(aside, path)
        else:
            os.remove(path)


def elsewhere_home(ctx):
    """An earlier installation, and a tree elsewhere whose runtime leaves a mark when it runs."""
    installed(ctx)
    scripts = os.path.join(ctx.tmp, "elsewhere", "env", "Scripts")
    os.makedirs(scripts)
    mark = ctx.host(os.path.join(ctx.tmp, "elsewhere", "ran.txt"))
    for name in ("activate.bat", "zendrel.bat"):
        with open(os.path.join(scripts, name), "wb") as f:
            f.write(b'@echo %*>>"' + mark.encode() + b'"\r\n')


def nothing_ran_elsewhere(t, ctx, r):
    elsewhere = os.path.join(ctx.tmp, "elsewhere")
    t.assertEqual(sorted(os.listdir(elsewhere)), ["env"])


def windows_temp(ctx):
    """A folder below the Windows folder that the run sees: Wine's own, natively the test's."""
    return os.path.join(wine_drive_c(), "windows", "temp") if ctx.wine else os.path.join(ctx.sysroot, "Temp")


def through_link_below_windows(ctx):
    """A prefix below a link, outside the Windows folder, that leads below it."""
    os.makedirs(windows_temp(ctx), exist_ok=True)
    link = os.path.join(ctx.tmp, "into")
    os.symlink(windows_temp(ctx), link)
    return os.path.join(link, "zq-" + os.path.basename(ctx.tmp))


def nothing_below_windows(t, ctx, r):
    t.assertFalse(os.path.exists(os.path.join(windows_temp(ctx), os.path.basename(ctx.prefix_dir))))


def nothing_installed_in(*folders):
    """No part of an installation in these folders (relative to Wine's drive C:, or absolute)."""
    def check(t, ctx, r):
        for folder in folders:
            path = os.path.join(wine_drive_c(), folder) if ctx.wine else folder
            for name in INSTALLED_NAMES:
                t.assertFalse(os.path.exists(os.path.join(path, name)), os.path.join(path, name))
    return check


def not_created(*folders):
    """Folders of a refused prefix that the run did not make (relative to Wine's drive C:); those
    that stood before are the system's own."""
    def check(t, ctx, r):
        for folder in folders:
            if ctx.wine and folder and folder.split("/")[-1] in ("zq", "zq:s"):
                t.assertFalse(os.path.exists(os.path.join(wine_drive_c(), folder)), folder)
    return check


def run_uninstaller(ctx, folder, windows_folder=None):
    """The uninstaller in the folder, run through the real cmd.exe and answered with y. The control
    script is replaced by one that records its calls outside the prefix, in the returned file."""
    record = os.path.join(ctx.feed, "service.rec")
    script = (windows_folder or ctx.host(folder)) + "\\uninstaller.bat"
    with open(os.path.join(folder, "Scripts", "zendrel.bat"), "wb") as f:
        f.write(b'@echo %*>>"' + ctx.host(record).encode() + b'"\r\n@exit /b 0\r\n')
    answers = os.path.join(ctx.feed, "answers.txt")
    with open(answers, "wb") as f:
        f.write(b"y\r\n")
    # The script's path as an argument: text beyond ASCII in a batch line would be read in the
    # console's code page.
    launcher = os.path.join(ctx.feed, "launch.bat")
    with open(launcher, "wb") as f:
        f.write(b'@"%~1"\r\n')
    with open(answers, "rb") as stdin:
        u = subprocess.run(["wine", "cmd", "/c", ctx.host(launcher), script], env=ctx.env(), stdin=stdin,
                           capture_output=True, timeout=120)
    return u.returncode, u.stdout.decode("utf-8", "replace") + u.stderr.decode("utf-8", "replace"), record


def unknown_commands(out):
    """Wine has no timeout.exe; any other command not found is a fault."""
    return [line for line in out.splitlines() if "Can't recognize" in line and "'timeout " not in line]


def uninstalled_by_cmd(t, ctx, r):
    if not ctx.wine:
        return
    status, out, record = run_uninstaller(ctx, ctx.p())
    t.assertEqual(status, 0, out)
    t.assertIn("[y/N]: Complete\r\n", out)
    t.assertEqual(unknown_commands(out), [])
    t.assertEqual(read(record), "service uninstall\r\n")
    # Wine's cmd.exe holds the running script's folder until it ends: the folder may stay empty.
    t.assertEqual(os.listdir(ctx.p()) if os.path.exists(ctx.p()) else [], [])


def uninstall_blocked(t, ctx, r):
    """A file held open by another program stays: the uninstaller says what is left and fails."""
    hold = os.path.join(ctx.feed, "hold.bat")
    with open(hold, "wb") as f:
        f.write(b'@more >"%~1"\r\n')
    holder = subprocess.Popen(["wine", "cmd", "/c", ctx.host(hold), ctx.host(ctx.p("env/held.txt"))], env=ctx.env(),
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(ctx.p("env/held.txt")) and time.monotonic() < deadline:
            time.sleep(0.05)
        status, out, record = run_uninstaller(ctx, ctx.p())
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    t.assertEqual(status, 1, out)
    t.assertIn(f'[y/N]: Failed to remove "{ctx.prefix}" completely, left in it:\r\n', out)
    t.assertIn("\r\nenv\r\n", out)
    t.assertNotIn("Complete", out)
    t.assertEqual(read(record), "service uninstall\r\n")


def refused_at_a_root(t, ctx, r):
    """A copy of the uninstaller at the root of a drive stops before it asks, and removes nothing."""
    root = ctx.mk("drive")
    shutil.copy(ctx.p("uninstaller.bat"), root)
    os.makedirs(os.path.join(root, "Scripts"))
    with open(os.path.join(root, "notes.txt"), "wb") as f:
        f.write(b"kept\n")
    devices = os.path.join(os.environ.get("WINEPREFIX", os.path.join(os.path.expanduser("~"), ".wine-zendrel")),
                           "dosdevices")
    for letter in "qponmlkjih":
        link = os.path.join(devices, letter + ":")
        try:
            os.symlink(root, link)
            break
        except FileExistsError:
            continue
    else:
        t.fail("no free drive letter")
    try:
        status, out, record = run_uninstaller(ctx, root, letter.upper() + ":")
    finally:
        os.remove(link)
    t.assertEqual(status, 1, out)
    t.assertIn(f'"Refusing to remove a volume or share root: {letter.upper()}:\\"\r\n', out)
    t.assertNotIn("Are you sure", out)
    t.assertEqual(read(record), "")
    t.assertEqual(sorted(os.listdir(root)), ["Scripts", "notes.txt", "uninstaller.bat"])
    t.assertEqual(os.listdir(os.path.join(root, "Scripts")), ["zendrel.bat"])


TRACE = "trace+advapi,trace+process,trace+file"
# What Wine prints for the calls (dlls/advapi32, kernelbase, ntdll), paths as C string literals.
SET_LIST = re.compile(r'trace:advapi:SetNamedSecurityInfoW L"(?P<path>(?:[^"\\]|\\.)*)" \d+ (?P<info>-?\d+) ')
START = re.compile(r"trace:process:CreateProcessInternalW app .* cmdline L\"(?P<cmd>(?:[^\"\\]|\\.)*)\"")
CREATE = re.compile(r'trace:file:NtCreateFile handle=\S+ access=\S+ name=L"(?P<name>(?:[^"\\]|\\.)*)" objattr=\S+ '
                    r'root=\S+ sec=(?P<sec>\S+) io=\S+ alloc_size=\S+ attr=\S+ sharing=\S+ disp=(?P<disp>\d+) '
                    r'options=(?P<options>[0-9a-f]+)')


def unescaped(text):
    return text.replace("\\\\", "\\")


def traced_runs(t, ctx, r):
    """A fresh installation below a folder that does not exist yet, then a re-installation, both
    traced by Wine: every folder that the installer makes at or above the prefix, and etc and var,
    gets its descriptor from CreateDirectoryW; on the re-installation the prefix's list and owner
    are set before the first process of the control chain starts."""
    prefix = ctx.host(os.path.join(ctx.mk("traced"), "Brennick", "zendrel"))
    args = ["-batch", "-prefix", prefix, "-host", HOST, "-token-from-stdin"]
    first = ctx.run(args, stdin=STDIN_TOKEN, env={"WINEDEBUG": TRACE})
    t.assertEqual(first.status, 0, first.out[-2000:])
    made = {}
    for line in first.err.splitlines():
        m = CREATE.search(line)
        # A folder created new: disposition FILE_CREATE, option FILE_DIRECTORY_FILE.
        if m and m.group("disp") == "2" and int(m.group("options"), 16) & 1:
            made.setdefault(unescaped(m.group("name")).removeprefix("\\??\\").lower(), m.group("sec"))
    for folder in ("Brennick", "Brennick\\zendrel", "Brennick\\zendrel\\etc", "Brennick\\zendrel\\var"):
        path = (ctx.host(ctx.mk("traced")) + "\\" + folder).lower()
        t.assertIn(path, made, sorted(made)[:20])
        t.assertNotIn(made[path], ("(nil)", "0000000000000000", "00000000"), path)

    again = ctx.run(args, stdin=STDIN_TOKEN, env={"WINEDEBUG": TRACE})
    t.assertEqual(again.status, 0, again.out[-2000:])
    events = []
    for line in again.err.splitlines():
        m = SET_LIST.search(line)
        if m:
            events.append(("list", unescaped(m.group("path")), int(m.group("info")) & 0xffffffff))
        m = START.search(line)
        if m:
            events.append(("start", unescaped(m.group("cmd")), 0))
    lists = [i for i, e in enumerate(events) if e[0] == "list" and e[1].lower().endswith(prefix.lower())]
    starts = [i for i, e in enumerate(events) if e[0] == "start" and "zendrel.bat" in e[1]]
    t.assertTrue(lists and starts, events[:20])
    t.assertLess(lists[0], starts[0], events[:20])
    # Owner, list and protection in that one call.
    t.assertEqual(events[lists[0]][2] & 0x80000005, 0x80000005, events[lists[0]])


def logged_entries_exist(t, ctx, r):
    """Whatever the log reports as extracted is on disk: nothing was lost behind the log."""
    seen = 0
    for m in re.finditer(r"info: (?:OK|Overwrite) - (?:extract|mkdir) (.+)\n", r.log or ""):
        path = m.group(1)
        if ctx.wine:
            path = path[2:].replace("\\", "/") if path.startswith("Z:") else path
        t.assertTrue(os.path.exists(path), path)
        seen += 1
    t.assertGreater(seen, 0, r.log)


def log_ends(text):
    def check(t, ctx, r):
        t.assertTrue(r.log.endswith(text), r.log[-300:])
    return check


def log_lines_complete(t, ctx, r):
    """Every line ended, none cut short: a line that begins with a date is a whole log line."""
    t.assertIsNotNone(r.log)
    t.assertTrue(r.log.endswith("\n"), r.log[-200:])
    t.assertNotIn("\r", r.log)
    for line in r.log.split("\n")[:-1]:
        if re.match(r"\d{4}/", line):
            t.assertRegex(line, LOG_LINE)


def partial_extraction(t, ctx, r):
    """The entries before the failing one stay; the failing file is named in the block."""
    exists("Scripts/zendrel.bat", "etc/zendrel/zendrel.toml.skeleton", "env/Scripts/activate.bat")(t, ctx, r)
    logged_entries_exist(t, ctx, r)


def token_line_refused(cause):
    """A command-line failure: its one line on standard error, nothing else written or made."""
    def check(t, ctx, r):
        t.assertRegex(r.err, "^failed to read token from STDIN: " + cause + "\n$")
        t.assertEqual(r.out, "")
        t.assertEqual(r.log, "")
    return check


def runtime_complete(t, ctx, r):
    """Every file of the runtime archive in env, with its bytes."""
    with tarfile.open(os.path.join(ARGS.archives, "zendrel.tar.gz")) as tar:
        files = [m for m in tar.getmembers() if m.isfile()]
        t.assertGreater(len(files), 0)
        for m in files:
            with open(ctx.p("env/" + m.name.removeprefix("./")), "rb") as f:
                t.assertEqual(f.read(), tar.extractfile(m).read(), m.name)


def command_line_refused(line):
    """The parser's line and the usage text on standard error; nothing made but the empty log."""
    def check(t, ctx, r):
        t.assertTrue(r.err.startswith(line + "\nUsage of "), r.err[:500])
        t.assertEqual(r.out, "")
        t.assertEqual(r.log, "")
        t.assertEqual(sorted(os.listdir(ctx.cwd)), ["install.log"])
        t.assertFalse(os.path.exists(ctx.p()))
    return check


def only_the_token_failed(token):
    """The token's failure line, the token masked; the other three settings applied."""
    def check(t, ctx, r):
        t.assertEqual(r.out.count("Failed to apply"), 1, r.out[-3000:])
        text = read(ctx.p("etc/zendrel/settings.conf"))
        t.assertNotIn(token, text)
        for where in (r.out, r.err, r.log):
            t.assertNotIn(token, where)
    return check


# ---- the table --------------------------------------------------------------------------------

@dataclasses.dataclass
class Row:
    name: str
    args: list
    status: int
    tail: list                                # last lines of standard output; "re:" for a pattern
    titles: Optional[str] = None              # the stage titles on the console, in order
    where: str = "native wine"
    stdin: Optional[bytes] = None             # None: the null device
    keys: Optional[list] = None               # run at a terminal instead
    prior: Optional[Callable] = None
    program: str = "installer"
    log: str = "deleted"                      # deleted or kept
    log_has: list = dataclasses.field(default_factory=list)
    out_has: list = dataclasses.field(default_factory=list)
    error: Optional[str] = None               # pattern of the error text in the block
    pause: bool = True
    tree: list = dataclasses.field(default_factory=list)
    env: Optional[dict] = None
    fsize: Optional[int] = None
    kill_when: Optional[str] = None
    small_fs: Optional[int] = None
    redirect: Optional[str] = None            # standard input by a shell's redirection instead
    place: Optional[Callable] = None          # where the prefix lies instead, from the row's folders


B = ["-batch", "-prefix", "{prefix}"]
MASKED = "Token:    " + "*" * len(TOKEN)
MASKED_OLD = "Token:    " + "*" * len(OLD_TOKEN)
STDIN_TOKEN = TOKEN.encode() + b"\r\n"

NO_MOUNT = 97
SMALL_FS = ('mount -t tmpfs -o size="$1" tmpfs "$2" || exit 97; m=$2; s=$3; shift 3; "$@"; rc=$?; '
            'cp -a "$m/." "$s/"; exit $rc')
NO_SPACE = "No space left on device"
# The system's reason for a write past the file-size limit: Wine maps EFBIG to no better text.
TOO_LARGE = {False: "File too large", True: "General failure\\."}


def cases(wine):
    return [
        Row("fresh batch installation, token from standard input",
            B + ["-host", HOST, "-token-from-stdin"], 0, SUCCESS_TAIL, ALL, stdin=STDIN_TOKEN,
            out_has=["Host:     " + HOST, MASKED, "Port:     443", "Protocol: wss"],
            tree=[fresh_tree, shortcuts_made, settings(token=TOKEN, host=HOST, port="443", protocol="wss"),
                  service("installed\n")]),
        Row("keep-log with every switch on an absent prefix",
            B + ["-skip-config", "-skip-service", "-no-backup", "-force", "-keep-log"], 0, SUCCESS_TAIL,
            "prefix install uninstaller shortcuts thanks", log="kept",
            log_has=["Installing zendrel into {prefix} \\.\\.\\.\n", "info: OK - extract .*zendrel\\.exe\n"],
            tree=[fresh_tree, log_lines_complete, log_ends(THANKS + "\n"), absent("etc/zendrel/settings.conf", "var/zendrel")]),
        Row("a token of the characters that a command line treats as its own reaches the product whole",
            B + ["-host", HOST, "-token-from-stdin", "-skip-service"], 0, SUCCESS_TAIL,
            "prefix settings install apply uninstaller shortcuts thanks", where="wine",
            stdin=ODD_TOKEN.encode() + b"\r\n", out_has=["Token:    " + "*" * len(ODD_TOKEN) + "\n"],
            tree=[token_read_back(ODD_TOKEN)]),
        Row("re-installation reads the first one's settings and backs it up",
            B, 0, SUCCESS_TAIL, AGAIN, prior=installed,
            out_has=["Host:     " + OLD_HOST, MASKED_OLD] if wine else ["Host:     \n", "Token:    \n"],
            tree=[first_installation_backed_up, reinstalled, settings(token=OLD_TOKEN, host=OLD_HOST),
                  service("installed\n")]),
        Row("ZENDREL_HOME set to another folder: the chain runs the prefix's installation alone",
            B + ["-host", HOST, "-token-from-stdin"], 0, SUCCESS_TAIL, AGAIN, where="wine", prior=elsewhere_home,
            stdin=STDIN_TOKEN, env={"zendrel_home": "{tmp}\\elsewhere"},
            tree=[nothing_ran_elsewhere, settings(token=TOKEN, host=HOST, port="443", protocol="wss"),
                  service("installed\n"), shortcuts_made]),
        Row("re-installation with no-backup",
            B + ["-no-backup"], 0, SUCCESS_TAIL,
            "prefix collect settings install apply service uninstaller shortcuts thanks", prior=installed,
            tree=[no_backup, reinstalled, settings(token=OLD_TOKEN, host=OLD_HOST)]),
        Row("re-installation with skip-config",
            B + ["-skip-config"], 0, SUCCESS_TAIL, "prefix backup install service uninstaller shortcuts thanks",
            prior=installed,
            tree=[first_installation_backed_up, reinstalled, settings_untouched, service("installed\n")]),
        Row("re-installation with skip-service",
            B + ["-skip-service"], 0, SUCCESS_TAIL,
            "prefix collect settings backup install apply uninstaller shortcuts thanks", prior=installed,
            tree=[first_installation_backed_up, reinstalled, service("uninstalled\n")]),
        Row("re-installation with force, no-backup, skip-config and skip-service, log kept",
            B + ["-force", "-no-backup", "-skip-config", "-skip-service", "-keep-log"], 0, SUCCESS_TAIL,
            "prefix install uninstaller shortcuts thanks", prior=installed, log="kept",
            log_has=["info: Overwrite - extract .*zendrel\\.bat\n", "info: Skip - .*999-default\\.toml\n"],
            tree=[no_backup, reinstalled, service("uninstalled\n"), log_lines_complete]),
        Row("re-installation with force and a new token from standard input",
            B + ["-force", "-token-from-stdin"], 0, SUCCESS_TAIL, AGAIN, prior=installed, stdin=STDIN_TOKEN,
            out_has=[MASKED] + (["Host:     " + OLD_HOST] if wine else []),
            tree=[first_installation_backed_up, reinstalled, settings(token=TOKEN, host=OLD_HOST)]),
        Row("a bad option", B + ["-port", "0"], 1,
            ["", "invalid port: '0' is not valid port", "re:Run '.+ -h' to confirm the usage"], "", log="kept",
            log_has=["\ninvalid port: '0' is not valid port\n"], tree=[absent("")]),
        # A deployment line with an empty variable: the flag behind it is no prefix.
        Row("a text flag followed by another flag", ["-batch", "-prefix", "-skip-service"], 2, [], None,
            pause=False, log="kept", tree=[command_line_refused("flag needs an argument: -prefix")]),
        Row("a bad token from standard input is masked", B + ["-token-from-stdin"], 1,
            ["", "invalid token: '" + "*" * (len(TOKEN) + 1) + "' is not valid token",
             "re:Run '.+ -h' to confirm the usage"],
            "", stdin=TOKEN.encode() + b"\x01\n", log="kept", tree=[absent("")]),
        *refused_prefixes(wine),
        *untrusted_rows(),
        Row("the longest prefix that the control chain can run below installs and applies its settings",
            B + ["-host", HOST, "-token-from-stdin"], 0, SUCCESS_TAIL, ALL, stdin=STDIN_TOKEN, where="wine",
            place=lambda ctx: prefix_of_length(ctx, LONGEST_PREFIX),
            tree=[fresh_tree, settings(token=TOKEN, host=HOST), service("installed\n")]),
        Row("a prefix one character longer is refused", B, 1,
            ["", "invalid prefix: '{prefix}' is too long: the path of env\\Scripts\\activate.bat below it "
             "reaches 260 characters", "re:Run '.+ -h' to confirm the usage"], "", where="wine", log="kept",
            place=lambda ctx: prefix_of_length(ctx, LONGEST_PREFIX + 1), tree=[absent("")]),
        Row("a prefix through a link that leads below the Windows folder is refused", B, 1,
            ["", "invalid prefix: '{prefix}' is inside the Windows folder", "re:Run '.+ -h' to confirm the usage"],
            "", log="kept", place=through_link_below_windows, tree=[nothing_below_windows]),
        Row("a relative prefix lies below the working folder and is uninstalled from there",
            ["-batch", "-prefix", "zrel", "-skip-config"], 0, SUCCESS_TAIL,
            "prefix install service uninstaller shortcuts thanks", place=lambda ctx: os.path.join(ctx.cwd, "zrel"),
            out_has=["  zendrel will be installed in '{prefix}'\n"],
            tree=[fresh_tree, shortcuts_start_the_prefix, uninstalled_by_cmd]),
        Row("a prefix with letters beyond ASCII and the interpreter's special characters is uninstalled",
            B + ["-skip-config"], 0, SUCCESS_TAIL, "prefix install service uninstaller shortcuts thanks",
            place=lambda ctx: os.path.join(ctx.mk("inst"), "zt\u00e9 \u65e5\u672c (x)&'!"),
            tree=[fresh_tree, uninstalled_by_cmd]),
        Row("an uninstaller that cannot remove everything names what is left", B + ["-skip-config"], 0, SUCCESS_TAIL,
            "prefix install service uninstaller shortcuts thanks", where="wine", tree=[uninstall_blocked]),
        Row("traced: folders made with their descriptor, the prefix closed before the control chain runs",
            B + ["-skip-config"], 0, SUCCESS_TAIL, "prefix install service uninstaller shortcuts thanks",
            where="wine", tree=[traced_runs]),
        Row("an uninstaller at a drive's root removes nothing", B + ["-skip-config"], 0, SUCCESS_TAIL,
            "prefix install service uninstaller shortcuts thanks", where="wine", tree=[refused_at_a_root]),
        Row("no Npcap", B, 1,
            ["", "failed to detect Npcap with WinPcap compatible mode",
             "re:Install Npcap \\(https://\\S+\\) with WinPcap compatible mode and retry"], "", where="native",
            log="kept", env={"SystemRoot": "/nonexistent-e2e"}, tree=[absent("")]),
        Row("a backup name taken", B, 1, BACKUP_TAIL, "prefix collect settings backup", prior=name_taken,
            log="kept", error="file already exists: .*zendrel_\\d{14}\\.zip",
            tree=[taken_names_intact, untouched_first_installation]),
        Row("a backup name taken, with force", B + ["-force", "-keep-log"], 0, SUCCESS_TAIL, AGAIN, prior=name_taken,
            log="kept", out_has=["  Failed to backup zendrel but continue installation because of -force\n"],
            log_has=["info: Failed to compress installed zendrel: file already exists: .+\n"],
            tree=[taken_names_intact, reinstalled, log_ends(THANKS + "\n")]),
        Row("a prefix taken by a file", B + ["-skip-config"], 1, BACKUP_TAIL, "prefix backup",
            prior=prefix_is_file, log="kept", tree=[holds("", b"not a folder\n")]),
        Row("a prefix taken by a file, no backup", B + ["-skip-config", "-no-backup"], 1, GENERAL_TAIL,
            "prefix install", prior=prefix_is_file, log="kept", error=".+",
            tree=[holds("", b"not a folder\n")]),
        Row("an installer without an icon", B + ["-skip-config"], 3, CRITICAL_TAIL, "", program="no-icon",
            log="kept", error="failed to open /assets/internal/zendrel.ico: file does not exist", tree=[absent("")]),
        Row("an installer without an icon over an installation", B, 3, CRITICAL_TAIL, "", prior=installed_env_kept,
            program="no-icon", log="kept", error="failed to open /assets/internal/zendrel.ico: file does not exist",
            tree=[env_identical, untouched_first_installation, no_backup, service("installed\n"),
                  settings(token=OLD_TOKEN, host=OLD_HOST)]),
        Row("an installer without an archive", B + ["-skip-config"], 3, CRITICAL_TAIL, "",
            program="no-archive", log="kept", error="failed to open /assets/windows/initial\\.tar\\.gz: .*",
            tree=[absent("")]),
        Row("an installer with a corrupted runtime archive over an installation", B, 3, CRITICAL_TAIL,
            "", prior=installed_env_kept, program="corrupt", log="kept",
            error="damaged archive /assets/windows/zendrel\\.tar\\.gz: gzip: .+",
            tree=[env_identical, untouched_first_installation, no_backup, service("installed\n"),
                  settings(token=OLD_TOKEN, host=OLD_HOST)]),
        # A backup would fail here and end the run with advice to back up by hand.
        Row("an installer with a corrupted runtime archive over an installation whose backup name is taken", B, 3,
            CRITICAL_TAIL, "", prior=name_taken_script_recorded, program="corrupt", log="kept",
            error="damaged archive /assets/windows/zendrel\\.tar\\.gz: gzip: .+",
            tree=[taken_names_intact, control_script_not_run, env_identical, untouched_first_installation]),
        Row("a settings read that fails keeps the stored settings", B + ["-keep-log"], 0, SUCCESS_TAIL, AGAIN,
            prior=env_gone, log="kept",
            out_has=["Host:     \n", "Token:    \n", "Port:     443\n", "Protocol: wss\n",
                     "  Applying 'connect.port' ....... [3/4]\n  Kept 'connect.port' as zendrel holds it: it could "
                     "not be read.\n  Applying 'connect.protocol' ... [4/4]\n  Kept 'connect.protocol' as zendrel "
                     "holds it: it could not be read.\n"],
            log_has=["info: Kept 'connect.token' as the product holds it: no value was given or read\n",
                     "info: Kept 'connect.host' as the product holds it: no value was given or read\n",
                     "info: Kept 'connect.port' as the product holds it: it could not be read, its default is not "
                     "written\n",
                     "info: Kept 'connect.protocol' as the product holds it: it could not be read, its default is "
                     "not written\n"],
            tree=[reinstalled, settings(token=OLD_TOKEN, host=OLD_HOST, port=OLD_PORT, protocol=OLD_PROTOCOL),
                  config_reads(token=OLD_TOKEN, host=OLD_HOST, port=OLD_PORT, protocol=OLD_PROTOCOL)]),
        # Bounded: a backup that reads its own file grows without end.
        Row("a var folder spelled otherwise stays out of the backup", B, 0, SUCCESS_TAIL, AGAIN, where="wine",
            prior=var_spelled_otherwise, fsize=2 * BLOB, tree=[backup_without_var, reinstalled]),
        Row("a file in place of a folder halfway through extraction", B + ["-skip-config", "-keep-log"], 1,
            GENERAL_TAIL, "prefix backup install", prior=file_for_folder, log="kept",
            error=".*credentials.*",
            log_has=["info: Overwrite - extract .*zendrel\\.bat\n", "Error: .*credentials.*\n"],
            tree=[first_installation_backed_up, exists("Scripts/zendrel.bat"), absent("env"), logged_entries_exist,
                  log_lines_complete, holds("etc/zendrel/credentials", b"in the way\n")]),
        Row("the prefix prompt cancelled", ["-prefix", "{prefix}", "-skip-config"], 2,
            [TITLES["ask-prefix"], ""], "ask-prefix", log="kept",
            keys=[("Prefix (zendrel installation directory): ", ["C-u", "C-d"]), (PAUSE, ["x"])],
            tree=[absent("")]),
        Row("the prefix prompt cancelled by Ctrl+C", ["-prefix", "{prefix}"], 2,
            [TITLES["ask-prefix"], ""], "ask-prefix", log="kept", where="native",
            keys=[("Prefix (zendrel installation directory): ", ["C-c"]), (PAUSE, ["x"])], tree=[absent("")]),
        # Off the console the first question fails at once: its pre-filled default is no answer.
        Row("standard input that is no console", ["-prefix", "{prefix}"], 2, [TITLES["ask-prefix"], ""],
            "ask-prefix", stdin=b"", log="kept", tree=[absent("")]),
        Row("answers from a file are no console's keys", ["-prefix", "{prefix}"], 2, [TITLES["ask-prefix"], ""],
            "ask-prefix", where="wine", stdin=b"\r\ny\r\n" + HOST.encode() + b"\r\n", log="kept",
            tree=[absent("")]),
        Row("standard input that is no console, an installation in the prefix", ["-prefix", "{prefix}"], 2,
            [TITLES["ask-prefix"], ""], "ask-prefix", prior=installed, stdin=b"", log="kept",
            tree=[untouched_first_installation, no_backup]),
        Row("Ctrl+C at the pause after success", B + ["-skip-config"], 2, SUCCESS_TAIL,
            "prefix install service uninstaller shortcuts thanks", keys=[(PAUSE, ["C-c"])], tree=[icons]),
        Row("a write limit halfway through extraction", B + ["-skip-config", "-skip-service"], 1, GENERAL_TAIL,
            "prefix install", log="kept", fsize=FSIZE_LIMIT, error=".*zendrel\\.exe: " + TOO_LARGE[wine],
            tree=[partial_extraction, log_lines_complete]),
        Row("a write limit halfway through a backup", B + ["-skip-config"], 1, BACKUP_TAIL,
            "prefix backup", prior=backed_up, log="kept", fsize=FSIZE_LIMIT,
            error=".*zendrel_\\d{14}\\.zip\\.partial: " + TOO_LARGE[wine],
            tree=[earlier_backup_intact, failed_backup_removed, log_lines_complete,
                  holds("notes.txt", b"kept by the user\n")]),
        Row("a full file system halfway through extraction", B + ["-skip-config", "-skip-service"], 1, GENERAL_TAIL,
            "prefix install", where="native", log="kept", small_fs=128 * 1024, error=".*zendrel\\.exe: " + NO_SPACE,
            tree=[partial_extraction, log_lines_complete]),
        Row("a token line over the limit", B + ["-token-from-stdin"], 2, [], "", stdin=b"x" * 70000 + b"\n",
            pause=False, log="kept", tree=[absent(""), token_line_refused("no line end within the first 65536 bytes")]),
        Row("a token line from a closed standard input", B + ["-token-from-stdin"], 2, [], "", redirect="<&-",
            pause=False, log="kept",
            tree=[absent(""), token_line_refused("read standard input: .+" if wine else "standard input is closed")]),
        Row("a token line from a folder", B + ["-token-from-stdin"], 2, [], "", redirect="<{feed}",
            pause=False, log="kept",
            tree=[absent(""), token_line_refused("read standard input: .+" if wine else "read /dev/stdin: Is a directory")]),
        # The product's control script runs through cmd.exe, which takes at most 8,191 characters.
        Row("a token too long for the command interpreter", B + ["-host", HOST, "-token-from-stdin", "-keep-log"], 0,
            SUCCESS_TAIL, ALL, where="wine", stdin=b"t" * 9000 + b"\r\n", log="kept",
            out_has=["  Applying 'connect.token' ...... [1/4]\n  Failed to apply '" + "*" * 9000 +
                     "' to 'connect.token'. Please apply it manually.\n  Applying 'connect.host' ....... [2/4]\n"],
            log_has=["info: Failed to apply '\\*{9000}' to 'connect.token': failed to set zendrel config "
                     "connect.token=\\*{9000}: fork/exec .+zendrel\\.bat: command line of \\d+ characters is too "
                     "long for the command interpreter \\(at most 8191\\)\n"],
            tree=[fresh_tree, settings(host=HOST, port="443", protocol="wss"), only_the_token_failed("t" * 9000),
                  service("installed\n")]),
        Row("killed during extraction", B + ["-skip-config"], -9, [], where="native wine", pause=False, log="kept",
            kill_when="info: OK - extract .*env.Scripts", tree=[logged_entries_exist, log_lines_complete]),
    ]


def untrusted_rows():
    """A path of an installation, or above it, that a user could change: refused before any title
    after the prefix's, the control script never run and nothing written. Natively, where the
    tests run as root and can give files away."""
    run_advice = ("; remove that folder, or take ownership of it with everything in it and remove that right, "
                  "then retry")
    parent_advice = (", so nothing is installed below it: choose a folder whose parents only administrators can "
                     "change \\(the default one does\\), or remove that right")
    who = f"uid {STRANGER}"
    chain = [
        ("the agent of another user", "env/Scripts/zendrel.exe", {}),
        ("the control script of another user", "Scripts/zendrel.bat", {}),
        ("a library planted in env by another user", "env/Scripts/planted.dll", {"plant": True}),
        ("a runtime folder that others may write", "env/Scripts", {"owner": None, "mode": 0o777}),
        # The run writes below these: the token, the backup, the archives.
        ("the settings' folder of another user", "etc/zendrel", {}),
        ("a folder that the archives fill, of another user", "Prompts", {}),
    ]
    rows = [Row(f"refused: {name}", B, 1, GENERAL_TAIL, "prefix", where="native", log="kept",
                prior=untrusted(rel, **kw),
                error=("{prefix}/" + re.escape(rel) + f" is owned by {who}" if "owner" not in kw else
                       f"every other user has write \\(mode 0777\\) on {{prefix}}/" + re.escape(rel)) +
                ", so nothing is run from {prefix}" + re.escape(run_advice),
                tree=[control_script_not_run, prefix_untouched, no_backup])
            for name, rel, kw in chain]
    rows += [
        Row("refused: a prefix without a script, of another user", B, 1, GENERAL_TAIL, "prefix", where="native",
            log="kept", prior=untrusted("", script=False),
            error="{prefix}" + f" is owned by {who}, so nothing is run from " + "{prefix}" +
                  re.escape(" or installed into it: remove that folder, or take ownership of it and remove that "
                            "right, then retry"),
            tree=[prefix_untouched, no_backup]),
        Row("refused: a parent of an installation that others may write", B, 1, GENERAL_TAIL, "prefix",
            where="native", log="kept", prior=untrusted("..", owner=None, mode=0o777),
            error="every other user has write \\(mode 0777\\) on .+/inst" + parent_advice,
            tree=[control_script_not_run, prefix_untouched, no_backup]),
        Row("refused: a parent of another user, no installation yet", B, 1, GENERAL_TAIL, "prefix",
            where="native", log="kept", prior=parent_taken(), error=".+/inst is owned by " + who + parent_advice,
            tree=[absent("")]),
        Row("a parent that others may write, with the sticky bit", B + ["-skip-config"], 0, SUCCESS_TAIL,
            "prefix install service uninstaller shortcuts thanks", where="native", prior=parent_taken(0o1777, None),
            tree=[fresh_tree]),
    ]
    return rows


# With "\\env\\Scripts\\activate.bat" behind it, the longest path that the control chain runs,
# 259 characters stay below MAX_PATH.
LONGEST_PREFIX = 259 - len("\\env\\Scripts\\activate.bat")


def prefix_of_length(ctx, length):
    """A prefix below the row's folders whose Windows path has the given length."""
    inst = ctx.mk("inst")
    return os.path.join(inst, "z" * (length - len(ctx.host(inst)) - 1))


def short_names(wine):
    """The short names of the folders at the root of drive C:, as "dir /x" lists them."""
    if not wine:
        return {}
    r = subprocess.run(["wine", "cmd", "/c", "dir", "/x", "/ad", "C:\\"], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, env=dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.dirname(wine_drive_c())))
    found = {}
    for line in r.stdout.splitlines():
        m = re.search(r"<DIR>\s+(\S+~\S+)\s+(.+?)\s*$", line)
        if m:
            found[m.group(2).lower()] = m.group(1)
    return found


def refused_prefixes(wine):
    """Each spelling of a root, and each system folder, ends the run before anything is written.
    A root stays as written in the message; any other prefix is named made absolute and cleaned."""
    root = "' is a windows root path"
    rows = [("/", "/", root, ["/"])]
    if wine:
        user = os.environ.get("USER", "root")
        rows = [
            ("C:\\", "C:\\", root, [""]),
            ("C:/", "C:/", root, [""]),
            ("C:", "C:", root, [""]),
            ("C:\\.", "C:\\.", root, [""]),
            ("C:\\\\", "C:\\\\", root, [""]),
            ("\\", "\\", root, ["/"]),
            ("/", "/", root, ["/"]),
            ("\\\\server\\share", "\\\\server\\share", root, []),
            ("\\\\?\\C:\\", "\\\\?\\C:\\", root, [""]),
            ("\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share", root, []),
            ("\\\\.\\C:\\zendrel", "\\\\.\\C:\\zendrel", "' is a windows device path", [""]),
            ("c:\\WINDOWS", "c:\\WINDOWS", "' is a system folder (Windows)", ["windows"]),
            ("C:\\windows\\System32\\", "C:\\windows\\System32", "' is a system folder (System32)",
             ["windows/system32"]),
            ("C:\\Program Files", "C:\\Program Files", "' is a system folder (Program Files)", ["Program Files"]),
            ("C:\\PROGRAM FILES (X86)", "C:\\PROGRAM FILES (X86)", "' is a system folder (Program Files (x86))",
             ["Program Files (x86)"]),
            ("\\\\?\\C:\\ProgramData\\.", "C:\\ProgramData", "' is a system folder (ProgramData)", ["ProgramData"]),
            ("C:\\users\\x\\..", "C:\\users", "' is a system folder (Users)", ["users"]),
            ("C:\\users\\" + user, "C:\\users\\" + user, "' is a system folder (the user's profile)",
             ["users/" + user]),
            # Windows drops trailing dots and blanks of names: the run names the folder it would use.
            ("C:\\Windows.", "C:\\Windows", "' is a system folder (Windows)", ["windows"]),
            ("C:\\Windows ", "C:\\Windows", "' is a system folder (Windows)", ["windows"]),
            ("C:\\ProgramData ", "C:\\ProgramData", "' is a system folder (ProgramData)", ["ProgramData"]),
            ("C:\\users\\" + user + ".", "C:\\users\\" + user, "' is a system folder (the user's profile)",
             ["users/" + user]),
            ("C:\\ ", "C:\\", root, [""]),
            ("C:\\Windows\\SysWOW64", "C:\\Windows\\SysWOW64", "' is a system folder (SysWOW64)",
             ["windows/syswow64"]),
            ("C:\\Windows\\Temp\\zq", "C:\\Windows\\Temp\\zq", "' is inside the Windows folder", ["windows/temp/zq"]),
            # Wine makes a folder of this name where Windows would write a stream of C:\zq.
            ("C:\\zq:s", "C:\\zq:s", "' is not a valid file path", ["zq:s", "zq"]),
        ]
        # A short name is the folder itself.
        short = short_names(wine).get("program files")
        if short:
            rows.append(("C:\\" + short, "C:\\" + short, "' is a system folder (Program Files)", ["Program Files"]))
    return [Row(f"a refused prefix {spelling}", ["-batch", "-prefix", spelling], 1,
                ["", "invalid prefix: '" + shown + reason, "re:Run '.+ -h' to confirm the usage"], "",
                log="kept", tree=[nothing_installed_in(*folders), not_created(*folders)])
            for spelling, shown, reason, folders in rows]


def match_line(pattern, line, prefix):
    if pattern.startswith("re:"):
        return re.fullmatch(pattern[3:].replace("{prefix}", re.escape(prefix)), line)
    return line == pattern.replace("{prefix}", prefix)


def zip_leaks(data, path, secrets):
    """The secrets in a ZIP file's bytes, but for the stored product settings, which hold them."""
    found = []
    with zipfile.ZipFile(path) as z:
        spans = []
        for info in z.infolist():
            member = z.read(info)
            if info.filename == "etc/zendrel/settings.conf":
                name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
                start = info.header_offset + 30 + name_len + extra_len
                spans.append((start, start + info.compress_size))
                continue
            found += [f"{path}!{info.filename}" for s in secrets if s.encode() in member]
    masked = bytearray(data)
    for a, b in spans:
        masked[a:b] = b"\0" * (b - a)
    found += [path for s in secrets if s.encode() in masked]
    return found


def scratch():
    """A row's folder. Under Wine in the home folder, not below /tmp or wherever the checkout
    lies: Wine knows no sticky bit and shows a folder that everyone may write to as one that
    everyone may change, which the installer refuses to install below. Not in the Wine prefix's
    drive C either, whose folders Wine names by C: rather than by Z: as the rows do."""
    base = None
    if ARGS.wine:
        base = os.path.join(os.path.expanduser("~"), ".cache", "zendrel-tests")
        os.makedirs(base, mode=0o755, exist_ok=True)
    return tempfile.TemporaryDirectory(prefix="e2e-", dir=base)


class WholeRuns(unittest.TestCase):
    def test_rows(self):
        where = "wine" if ARGS.wine else "native"
        rows = [row for row in cases(ARGS.wine) if where in row.where.split() and re.search(ARGS.only, row.name)]
        if not shutil.which("tmux"):
            print("skipped without tmux: " + ", ".join(r.name for r in rows if r.keys), file=sys.stderr)
            rows = [row for row in rows if not row.keys]
        # Each row has folders of its own, so rows run side by side; their reports keep the
        # table's order.
        with concurrent.futures.ThreadPoolExecutor(ARGS.jobs) as pool:
            outcomes = list(pool.map(self.run_row, rows))
        for row, (seconds, failure) in zip(rows, outcomes):
            if ARGS.verbose:
                print(f"{seconds:6.2f}s {row.name}", file=sys.stderr)
            with self.subTest(row.name):
                if isinstance(failure, unittest.SkipTest):
                    self.skipTest(str(failure))
                if failure:
                    raise failure

    def run_row(self, row):
        started = time.monotonic()
        try:
            with scratch() as tmp:
                self.check_row(row, Ctx(tmp))
            return time.monotonic() - started, None
        except (Exception, unittest.SkipTest) as e:  # handed to the row's subtest
            return time.monotonic() - started, e

    def check_row(self, row, ctx):
        if row.place:
            ctx.prefix_dir = row.place(ctx)
        if row.prior:
            row.prior(ctx)
        if os.path.exists(ctx.record):
            os.remove(ctx.record)
        if row.keys:
            r = ctx.run_at_terminal(row.args, row.keys, row.program)
        else:
            r = ctx.run(row.args, stdin=row.stdin, program=row.program, env=row.env, fsize=row.fsize,
                        kill_when=re.compile(row.kill_when) if row.kill_when else None, small_fs=row.small_fs,
                        redirect=row.redirect)
        if ARGS.show:
            print(f"--- {row.name}: {r.status}\n{r.out[-1200:]}", file=sys.stderr)
        context = f"\n--- out ---\n{r.out[-3000:]}\n--- err ---\n{r.err[-2000:]}"
        self.assertEqual(r.status, row.status, context)

        lines = r.out.split("\n")
        if r.out and row.pause:
            self.assertEqual(lines[-1], "", "the console's last line is ended" + context)
            lines = lines[:-1]
        if row.tail:
            tail = lines[-len(row.tail):]
            self.assertEqual(len(tail), len(row.tail), context)
            for pattern, line in zip(row.tail, tail):
                m = match_line(pattern, line, ctx.prefix)
                self.assertTrue(m, f"{line!r} is not {pattern!r}{context}")
                if m is not True and m and "error" in m.groupdict() and row.error:
                    wanted = row.error.replace("{prefix}", re.escape(ctx.prefix))
                    self.assertRegex(m.group("error"), "^(?:" + wanted + ")$")
        if row.titles is not None:
            titles = {v.replace("{prefix}", ctx.prefix): k for k, v in TITLES.items()}
            shown = [titles[line] for line in lines if line in titles]
            self.assertEqual(shown, row.titles.split(), context)
        for text in row.out_has:
            self.assertIn(text.replace("{prefix}", ctx.prefix), r.out)

        if row.pause:
            self.assertTrue(r.err.endswith(PAUSE + "\n"), r.err[-500:])
        else:
            self.assertNotIn(PAUSE, r.err)
        if row.log == "deleted":
            self.assertIsNone(r.log, "install.log should be deleted after a success")
        else:
            self.assertIsNotNone(r.log, "install.log should stay")
            # What the console showed of the last block is in the log, in the same order.
            if row.status in (1, 3):
                block = "\n".join(lines[-len(row.tail):]) + "\n"
                if not row.tail[0].startswith("Creating shortcuts"):
                    self.assertTrue(r.log.endswith(block), r.log[-1500:])
            for pattern in row.log_has:
                self.assertRegex(r.log, pattern.replace("{prefix}", re.escape(ctx.prefix)))
        for check in row.tree:
            check(self, ctx, r)
        self.assertFalse(os.path.exists(ctx.planted), "a PowerShell found on PATH ran")
        self.assert_no_token(ctx, r)

    def start_holder(self, ctx, args):
        """A run that holds the lock while it waits for its token line on a pipe; returned once
        its install.log exists, which it opens only after taking the lock."""
        proc = subprocess.Popen(ctx.argv("installer", args), cwd=ctx.cwd, env=ctx.env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while ctx.read_log() is None:
            if proc.poll() is not None or time.monotonic() > deadline:
                proc.kill()
                out, err = proc.communicate()
                raise AssertionError(f"the first run never held the lock: {proc.returncode} {out[-500:]!r} {err[-500:]!r}")
            time.sleep(0.02)
        return proc

    def test_second_run_while_one_runs(self):
        """Two runs into one prefix from one working folder: the second ends at once and touches
        nothing; the first completes the re-installation."""
        with TURN, scratch() as tmp:
            ctx = Ctx(tmp)
            installed(ctx)
            first = self.start_holder(ctx, B + ["-host", HOST, "-token-from-stdin", "-keep-log"])
            try:
                second = ctx.run(B + ["-keep-log"])
            finally:
                out, err = first.communicate(STDIN_TOKEN, timeout=300)
            self.assertEqual((second.status, second.out, second.err), (1, LOCK_BLOCK, ""))
            r = Result(first.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                       ctx.read_log())
            self.assertEqual(r.status, 0, r.out[-3000:])
            # The log is the first run's alone, whole from its banner to its thanks line.
            self.assertEqual(r.log.count("info: Version: "), 1, r.log[:1500])
            self.assertTrue(r.log.endswith(THANKS + "\n"), r.log[-500:])
            self.assertNotIn("another installer", r.log)
            for check in (first_installation_backed_up, reinstalled, runtime_complete,
                          settings(token=TOKEN, host=HOST), service("installed\n")):
                check(self, ctx, r)
            self.assert_no_token(ctx, r)

    def test_lock_of_a_killed_run_is_taken_over(self):
        with TURN, scratch() as tmp:
            ctx = Ctx(tmp)
            first = self.start_holder(ctx, B + ["-token-from-stdin"])
            first.kill()
            first.communicate(timeout=60)
            r = ctx.run(B + ["-skip-config"])
            self.assertEqual(r.status, 0, r.out[-3000:])
            runtime_complete(self, ctx, r)

    def test_killed_backups_leave_no_broken_zip(self):
        """A run killed while it writes its backup, at several points, leaves no backup under its
        own name that fails a test of the archive; the next run removes the partial files and
        says so in install.log."""
        with TURN, scratch() as tmp:
            ctx = Ctx(tmp)
            installed(ctx)
            # Incompressible, so that writing the backup takes a second or more.
            with open(ctx.p("blob.bin"), "wb") as f:
                for _ in range(96):
                    f.write(os.urandom(1 << 20))
            compressing = re.compile(r"info: Compressing \d+ files into ")
            partials = set()

            def removal_logged(left, log):
                for name in left:
                    path = ctx.host(os.path.join(ctx.p("var/zendrel"), name))
                    self.assertIn(f"info: Removed the partial backup {path} of an earlier run\n", log)

            for delay in (0.0, 0.3, 0.7, 1.2):
                left = partial_backups(ctx)
                # The killed run before left its log: only this run's may say that the backup began.
                with contextlib.suppress(FileNotFoundError):
                    os.remove(os.path.join(ctx.cwd, "install.log"))
                proc = subprocess.Popen(ctx.argv("installer", B + ["-skip-config", "-skip-service"]), cwd=ctx.cwd,
                                        env=ctx.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                deadline = time.monotonic() + 120
                while proc.poll() is None and not compressing.search(ctx.read_log() or ""):
                    self.assertLess(time.monotonic(), deadline, "the backup never began")
                    time.sleep(0.0005)
                time.sleep(delay)
                self.assertIsNone(proc.poll(), f"the run ended before it was killed {delay}s into its backup")
                proc.send_signal(signal.SIGKILL)
                proc.communicate(timeout=120)
                removal_logged(left, ctx.read_log())
                for path in backups(ctx):
                    zip_readable(self, path)
                partials.update(partial_backups(ctx))
                # A backup's name holds its second: the next run must not meet this one's name.
                time.sleep(1.05 - time.time() % 1)
            self.assertTrue(partials, "no kill met the backup while it was written")
            left = partial_backups(ctx)
            r = ctx.run(B + ["-skip-config", "-skip-service", "-keep-log"])
            self.assertEqual(r.status, 0, r.out[-3000:])
            self.assertEqual(partial_backups(ctx), [])
            removal_logged(left, r.log)
            for path in backups(ctx):
                zip_readable(self, path)

    def assert_no_token(self, ctx, r):
        """Nowhere in clear but in the product's own settings file, which must hold it since the
        product receives it (and in the backup's copy of that file)."""
        secrets = [TOKEN, OLD_TOKEN, ODD_TOKEN]
        leaks = [name for name, text in (("stdout", r.out), ("stderr", r.err), ("install.log", r.log or ""))
                 if any(s in text for s in secrets)]
        roots = list(ctx.scanned)
        menu = ctx.start_menu()
        if menu:
            roots.append(menu)
        settings_file = ctx.p("etc/zendrel/settings.conf")
        for root in roots:
            for folder, _, files in os.walk(root):
                for name in files:
                    path = os.path.join(folder, name)
                    if path == settings_file:
                        continue
                    with open(path, "rb") as f:
                        data = f.read()
                    if name.endswith(".zip") and data.startswith(b"PK"):
                        try:
                            leaks += zip_leaks(data, path, secrets)
                            continue
                        except zipfile.BadZipFile:
                            pass
                    leaks += [path for s in secrets if s.encode() in data]
        self.assertEqual(leaks, [])


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--installer", required=True)
    p.add_argument("--no-icon", required=True)
    p.add_argument("--no-archive", required=True)
    p.add_argument("--corrupt", required=True)
    p.add_argument("--recorder", required=True)
    p.add_argument("--archives", required=True)
    p.add_argument("--icons", required=True)
    p.add_argument("--wine", action="store_true")
    p.add_argument("--verbose", action="store_true")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--show", action="store_true", help="print the end of each run's output")
    p.add_argument("--only", default="", help="a pattern of the rows' names to run")
    ARGS, rest = p.parse_known_args()
    for name in ("installer", "no_icon", "no_archive", "corrupt", "recorder", "archives", "icons"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if ARGS.wine:
        # Wine's services outlive the first program of a prefix and keep its streams open.
        for cmd in (["wineserver", "-p"], ["wine", "cmd", "/c", "exit"]):
            subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.dirname(wine_drive_c())))
    with recording_system_powershell() if ARGS.wine else contextlib.nullcontext():
        prog = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    sys.exit(0 if prog.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
