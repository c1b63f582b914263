#!/usr/bin/env python3
"""The built installer run interactively in a terminal: a tmux pane is the console, keys are
sent as a user types them and the pane's screen is read back.

Natively the pane runs the installer itself; with --wine it runs the Windows build under Wine,
whose console takes its key records from the pane's terminal.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SKIP = 77

# Deadlines against a hung run, not measurements: a step normally takes a fraction of this.
DEADLINE = {False: 60, True: 180}

PREFIX_Q = "  Prefix (zendrel installation directory): "
OVERWRITE_Q = "  | Warning: The given path already exists. Do you want to overwrite? [y/N]: "
YES_NO = "  | Please input 'y' or 'n' or press Ctrl-C to cancel."
HOST_Q = "  Host (e.g. example.valdrum.cloud): "
PAUSE = "Please hit any key to continue..."
TOKEN = "s3cr3t-T0ken"


def token_q(host):
    return "  Token (https://%s/preference/zendrel/zendrels): " % host


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", os.path.join(os.path.expanduser("~"), ".wine-zendrel"))
    env["WINEDEBUG"] = "-all"
    return env


class Pane:
    """One installer run in a detached tmux pane of a server of its own."""

    def __init__(self, work, command, env, width=200):
        self.work = work
        self.sock = os.path.join(work, "tmux.sock")
        self.status_file = os.path.join(work, "status")
        script = os.path.join(work, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s || exit 1\n" % shlex.quote(work))
            for k, v in env.items():
                f.write("export %s=%s\n" % (k, shlex.quote(v)))
            # Ctrl-C at the terminal reaches this shell too (Wine leaves the terminal's signal
            # keys on); a trap defers it until the installer has ended.
            f.write("trap : INT\n")
            f.write("%s\n" % " ".join(shlex.quote(a) for a in command))
            f.write("echo $? > status.tmp && mv status.tmp status\n")
            # The pane stays, so that its screen can be read after the run.
            f.write("exec sleep 3600\n")
        self.tmux("new-session", "-d", "-s", "run", "-x", str(width), "-y", "50", "sh " + shlex.quote(script))
        self.tmux("set-option", "-t", "run", "history-limit", "10000")
        self.deadline = DEADLINE[ARGS.wine]

    def tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null"] + list(args),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], stdin=subprocess.DEVNULL,
                       capture_output=True)

    def lines(self):
        """The pane's text from the start of the run, wrapped rows joined, blanks at the ends of
        the lines removed and the empty rows below the last text dropped."""
        text = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "run")
        rows = [r.rstrip() for r in text.split("\n")]
        while rows and rows[-1] == "":
            rows.pop()
        return rows

    def status(self):
        try:
            with open(self.status_file) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def wait(self, pattern, what):
        """Waits until the screen matches `pattern` (a regular expression over the lines joined
        by line feeds); fails early when the run has ended without it."""
        rx = re.compile(pattern, re.M)
        end = time.monotonic() + self.deadline
        while True:
            screen = "\n".join(self.lines())
            if rx.search(screen):
                return
            ended = self.status() is not None
            if ended or time.monotonic() > end:
                raise AssertionError("%s never appeared (%s); the screen:\n%s"
                                     % (what, "the run ended with status %s" % self.status()
                                        if ended else "deadline passed", screen))
            time.sleep(0.05)

    def wait_line(self, text):
        """Waits for a line that is exactly `text` once trailing blanks are removed."""
        self.wait("^" + re.escape(text.rstrip()) + "$", repr(text))

    def keys(self, *keys):
        """Sends keys one at a time: strings as typed text, character by character, and names
        in angle brackets (<Enter>, <C-u>, <Up>) as tmux key names. Under Wine the console takes
        key records from the terminal reliably only when they come one by one, so each key is
        followed by a short pause there."""
        for k in keys:
            m = re.fullmatch(r"<(.+)>", k)
            for one in ([m.group(1)] if m else list(k)):
                if m:
                    self.tmux("send-keys", "-t", "run", one)
                else:
                    self.tmux("send-keys", "-t", "run", "-l", one)
                if ARGS.wine:
                    time.sleep(0.04)

    def wait_end(self, what):
        end = time.monotonic() + self.deadline
        while self.status() is None:
            screen = "\n".join(self.lines())
            if time.monotonic() > end:
                raise AssertionError("the run did not end %s; the screen:\n%s" % (what, screen))
            time.sleep(0.05)
        return self.status()

    def finish(self):
        """Answers the pause with a key and returns the exit status."""
        self.wait_line(PAUSE)
        self.keys("x")
        return self.wait_end("after the pause")


def host_path(path):
    return "Z:" + path.replace("/", "\\") if ARGS.wine else path


class InteractiveTerminal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.placed = None
        if ARGS.wine:
            env = wine_env()
            # Wine's services outlive the first program of a prefix and hold its streams; start
            # them detached before any run of the installer.
            for cmd in (["wineserver", "-p"], ["wine", "cmd", "/c", "exit"]):
                subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            # Wine sets SystemRoot itself, so the packet-capture library is looked for in the
            # prefix's own System32; a placeholder stands in for these runs should it be missing.
            dll = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "system32", "wpcap.dll")
            if not os.path.exists(dll):
                with open(dll, "w") as f:
                    f.write("placeholder")
                cls.placed = dll

    @classmethod
    def tearDownClass(cls):
        if cls.placed:
            os.remove(cls.placed)

    def setUp(self):
        # Under Wine in the home folder, not below /tmp or wherever the checkout lies: Wine knows
        # no sticky bit and shows a folder that everyone may write to as one that everyone may
        # change, which the installer refuses to install below.
        base = None
        if ARGS.wine:
            base = os.path.join(os.path.expanduser("~"), ".cache", "zendrel-tests")
            os.makedirs(base, mode=0o755, exist_ok=True)
        self.tmp = tempfile.TemporaryDirectory(dir=base)
        self.work = os.path.realpath(self.tmp.name)
        self.prefix = os.path.join(self.work, "z")
        self.pane = None

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.tmp.cleanup()

    def start(self, width=200, args=("-keep-log",), watch_console=False):
        """Starts the installer with `args` in a pane; with `watch_console` the console's state
        is printed on a line of its own before and after the run ("console before: ...",
        "console after: ..."), read in the same console."""
        args = list(args)
        if ARGS.wine:
            # Wine sets the user's profile itself: the shortcuts go to the Wine prefix's user.
            env = {k: wine_env()[k] for k in ("WINEPREFIX", "WINEDEBUG")}
            if watch_console:
                # Each Wine program from the shell gets a console of its own: the helper starts
                # the installer inside its console, as a user's cmd.exe would.
                command = ["wine", ARGS.console_state, host_path(ARGS.installer)] + args
            else:
                command = ["wine", ARGS.installer] + args
        else:
            # The shortcuts stage writes below the user's profile: a scratch one.
            home = os.path.join(self.work, "home")
            os.makedirs(home)
            root = os.path.join(self.work, "root")
            os.makedirs(os.path.join(root, "System32"))
            with open(os.path.join(root, "System32", "wpcap.dll"), "w") as f:
                f.write("placeholder")
            # TMPDIR: the run lock's file in this test's own folder, apart from other tests' runs.
            env = {"SystemRoot": root, "USERPROFILE": home, "HOME": home, "TMPDIR": self.work}
            command = [ARGS.installer] + args
            if watch_console:
                command = ["sh", "-c", 'trap : INT; echo "console before: $(stty -g)"; "$@"; s=$?; '
                           'echo "console after: $(stty -g)"; exit $s', "sh"] + command
        self.pane = Pane(self.work, command, env, width)
        return self.pane

    def log(self):
        with open(os.path.join(self.work, "install.log"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def answer_prefix(self, p):
        p.wait(r"^" + re.escape(PREFIX_Q.rstrip()), "the prefix question")
        p.keys("<C-u>", host_path(self.prefix), "<Enter>")

    def test_install_with_typed_answers(self):
        # An earlier installation's folder, without its control script: the overwrite question
        # comes, and port and protocol get their defaults.
        os.makedirs(self.prefix)
        with open(os.path.join(self.prefix, "old.txt"), "w") as f:
            f.write("kept in the backup")
        prefix = host_path(self.prefix)
        p = self.start()
        self.answer_prefix(p)
        p.wait_line(OVERWRITE_Q)
        p.keys("maybe", "<Enter>")
        p.wait(re.escape(YES_NO) + r"\n" + re.escape(OVERWRITE_Q.rstrip()) + "$", "the question again")
        p.keys("y", "<Enter>")
        p.wait_line(HOST_Q)
        p.keys("bad host", "<Enter>")
        p.wait(r"^  \| Validation error: 'bad host' is not valid host\n" + re.escape(HOST_Q) + "bad host$",
               "the host question pre-filled with the refused answer")
        p.keys("<C-u>", "h.example", "<Enter>")
        p.wait_line(token_q("h.example"))
        # Up brings back the default, which is empty here, in place of what was typed.
        p.keys("wrong", "<Left>", "<Up>")
        p.wait(re.escape(token_q("h.example").rstrip()) + "$", "the emptied token line")
        p.keys(TOKEN, "<Enter>")
        status = p.finish()
        lines = p.lines()
        self.assertEqual(status, 0, "\n".join(lines))

        start = lines.index("Please confirm or refill the zendrel installation directory (Prefix):")
        self.assertEqual(lines[start:start + 19], [
            "Please confirm or refill the zendrel installation directory (Prefix):",
            "",
            PREFIX_Q + prefix,
            OVERWRITE_Q + "maybe",
            YES_NO,
            OVERWRITE_Q + "y",
            "",
            "Collecting config values from installed zendrel ...",
            "",
            "  Skip while zendrel executable is not found.",
            "Please confirm informations below for connecting to your space in the Valdrum cloud:",
            "",
            HOST_Q + "bad host",
            "  | Validation error: 'bad host' is not valid host",
            HOST_Q + "h.example",
            "",
            token_q("h.example") + TOKEN,
            "",
            "Backing up the installed zendrel ...",
        ])
        self.assertIn("Thanks for installing zendrel, Brennick. Inc.", lines)

        log = self.log()
        for line in ("debug: Prefix: " + prefix, "debug: Host: h.example",
                     "debug: Token: " + "*" * len(TOKEN), "debug: Port: 443", "debug: Protocol: wss"):
            self.assertIn(line + "\n", log)
        self.assertNotIn(TOKEN, log)
        self.assertNotIn("Prefix (zendrel installation directory)", log)
        self.assertNotIn("Please input", log)
        self.assertTrue(os.path.exists(os.path.join(self.prefix, "Scripts", "zendrel.bat")))
        self.assertTrue(any(n.endswith(".zip") for n in os.listdir(os.path.join(self.prefix, "var", "zendrel"))))
        if ARGS.wine:
            # The stand-in product is a Windows program: only there does it store the settings.
            with open(os.path.join(self.prefix, "etc", "zendrel", "settings.conf")) as f:
                stored = f.read().splitlines()
            for line in ("connect.token=" + TOKEN, "connect.host=h.example", "connect.port=443",
                         "connect.protocol=wss"):
                self.assertIn(line, stored)
        else:
            for line in ("  Applying 'connect.token' ...... [1/4]", "  Applying 'connect.host' ....... [2/4]"):
                self.assertIn(line, lines)
            self.assertNotIn(TOKEN, "\n".join(lines[start + 17:]))

    def test_answer_longer_than_the_line_is_edited_in_place(self):
        # A narrow console: the question and the answer take three rows, and the edit is made
        # in the middle of the second one.
        p = self.start(width=60)
        p.wait(r"^" + re.escape(PREFIX_Q.rstrip()), "the prefix question")
        deep = host_path(os.path.join(self.prefix, "a" * 30, "b" * 30))
        p.keys("<C-u>", deep)
        p.keys(*["<Left>"] * 31, "<BSpace>", "X", "<C-e>", "<Enter>")
        typed = deep[:-32] + "X" + deep[-31:]
        p.wait_line(HOST_Q)
        self.assertIn("debug: Prefix: " + typed + "\n", self.log())
        if ARGS.wine:
            # Wine's console paints its own screen onto the terminal: its rows are not marked as
            # wrapped, and while a wrapped line is redrawn it leaves copies of the prompt's rows
            # in the scrollback. Only the final screen is compared there.
            rows = [r.rstrip() for r in p.tmux("capture-pane", "-p", "-t", "run").split("\n")]
            at = max(i for i, r in enumerate(rows) if r.startswith(PREFIX_Q.rstrip()))
            self.assertEqual("".join(rows[at:at + 3]), PREFIX_Q + typed, "\n".join(rows))
            p.keys("<C-c>")
            return
        lines = p.lines()
        # Joined, the rows hold the question and the edited answer, with nothing left over from
        # the redraws above or below them.
        at = lines.index(PREFIX_Q + typed)
        self.assertEqual(lines[at - 2:at], ["Please confirm or refill the zendrel installation directory (Prefix):", ""])
        self.assertEqual(lines[at + 1:at + 5], [
            "", "Please confirm informations below for connecting to your space in the Valdrum cloud:", "",
            HOST_Q.rstrip()])
        p.keys("<C-c>")
        self.assertEqual(p.finish(), 2)

    def test_ctrl_c_at_a_question_ends_with_2(self):
        # (name, whether the prefix exists, the questions answered first, the question at which
        # Ctrl-C is pressed and what is typed there before it)
        cases = [
            ("prefix", False, [], PREFIX_Q, "abc"),
            ("overwrite", True, ["prefix"], OVERWRITE_Q, "ye"),
            ("host", False, ["prefix"], HOST_Q, "h.ex"),
            ("token", False, ["prefix", "host"], token_q("h.example"), "tok"),
        ]
        for name, exists, before, question, typed in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if exists:
                    os.makedirs(self.prefix)
                p = self.start()
                if "prefix" in before:
                    self.answer_prefix(p)
                if "host" in before:
                    p.wait_line(HOST_Q)
                    p.keys("h.example", "<Enter>")
                p.wait(r"^" + re.escape(question.rstrip()), name + " question")
                p.keys("<C-u>", typed)
                p.wait("^" + re.escape(question + typed) + "$", "the typing")
                p.keys("<C-c>")
                if ARGS.wine:
                    # Wine's console ends the process at Ctrl-C, through the interruption
                    # handler, before any key record reaches the prompt: no mark, no pause.
                    status = p.wait_end("at Ctrl-C")
                else:
                    status = p.finish()
                    self.assertIn(question + typed + "^C", p.lines())
                self.assertEqual(status, 2, "\n".join(p.lines()))
                log = self.log()
                self.assertNotIn("debug: Host:", log)
                if name in ("prefix", "overwrite"):
                    self.assertNotIn("debug: Prefix:", log)
                self.assertFalse(os.path.exists(os.path.join(self.prefix, "Scripts")))

    def test_console_is_given_back_as_found(self):
        # (name, arguments, what ends the run, status)
        cases = [
            ("success", ["-version"], "key at the pause", 0),
            ("failure", ["-batch", "-host", "ok.example", "-port", "0", "-skip-config"], "key at the pause", 1),
            ("stray word", ["-batch", "yes"], "nothing", 2),
            ("ctrl-c at the pause", ["-version"], "ctrl-c at the pause", 2),
            ("ctrl-c at a question", [], "ctrl-c at the question", 2),
        ]
        for name, args, end, want in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                p = self.start(args=["-keep-log"] + args, watch_console=True)
                p.wait("^console before: ", "the state before the run")
                if end == "key at the pause":
                    status = p.finish()
                elif end == "ctrl-c at the pause":
                    p.wait_line(PAUSE)
                    p.keys("<C-c>")
                    status = p.wait_end("at Ctrl-C")
                elif end == "ctrl-c at the question":
                    p.wait(r"^" + re.escape(PREFIX_Q.rstrip()), "the prefix question")
                    p.keys("<C-c>")
                    # Natively the prompt takes Ctrl-C as its key and the pause follows.
                    status = p.wait_end("at Ctrl-C") if ARGS.wine else p.finish()
                else:
                    status = p.wait_end("after the flags")
                screen = "\n".join(p.lines())
                self.assertEqual(status, want, screen)
                before = re.search(r"console before: (.*)", screen)
                after = re.search(r"console after: (.*)", screen)
                self.assertTrue(before and after, screen)
                self.assertEqual(after.group(1).strip(), before.group(1).strip(), screen)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--console-state", help="the Windows helper that prints the console's state")
    ARGS, rest = parser.parse_known_args()
    ARGS.installer = os.path.abspath(ARGS.installer)
    if ARGS.console_state:
        ARGS.console_state = os.path.abspath(ARGS.console_state)
    if shutil.which("tmux") is None:
        print("SKIPPED: tmux is not installed (scripts/setup.sh installs it); no terminal to drive")
        return SKIP
    if ARGS.wine and shutil.which("wine") is None:
        print("SKIPPED: wine is not installed")
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
