"""Drives a terminal program inside a private, detached tmux server for end-to-end tests.

    with TmuxSession() as tmux:
        tmux.start(["/path/to/program", "arg"], env={"LANG": "C.UTF-8"})
        tmux.wait_for_text("Main menu")
        tmux.send("F10", "Down", "Enter")
        tmux.send_text("12345")
        screen = tmux.capture()          # list of lines, plain text
        cells = tmux.capture_cells()     # rows of Cell(char, fg, bg, attrs) from the escapes

Every call has a time-out, so a test never hangs: tmux commands 10 s, waits as given (10 s by
default). The server runs on its own socket (tmux -L), with no status line, escape-time 0 and
no user configuration, and is killed when the session is left. The program runs under
`sh -c`: when it ends, the pane prints "<marker> <status>" (status as the shell reports it:
128 + signal after a signal) and stays open, so a test can still look at the pane.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from dataclasses import dataclass, field

EXIT_MARKER = "e2e-program-exited"

TMUX_CONFIG = """\
set -g status off
set -g escape-time 0
set -g default-terminal tmux-256color
set -g history-limit 0
set -g remain-on-exit on
"""


class TmuxError(AssertionError):
    pass


@dataclass
class Cell:
    char: str = " "
    fg: object = None  # None (default), 0-255, or an (r, g, b) tuple
    bg: object = None
    attrs: frozenset = field(default_factory=frozenset)  # "bold", "blink", "reverse", ...


_SGR_FLAGS = {1: "bold", 2: "dim", 3: "italics", 4: "underscore", 5: "blink", 7: "reverse",
              8: "hidden", 9: "strikethrough"}
_SGR_CLEAR = {22: ("bold", "dim"), 23: ("italics",), 24: ("underscore",), 25: ("blink",),
              27: ("reverse",), 28: ("hidden",), 29: ("strikethrough",)}
_ESCAPE = re.compile(r"\x1b\[([0-9;:]*)m|\x1b[()][0-9A-Za-z]|\x1b\][^\x07]*\x07")


def _apply_sgr(params, state):
    fg, bg, attrs = state
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg, bg, attrs = None, None, set()
        elif c in _SGR_FLAGS:
            attrs.add(_SGR_FLAGS[c])
        elif c in _SGR_CLEAR:
            attrs.difference_update(_SGR_CLEAR[c])
        elif 30 <= c <= 37:
            fg = c - 30
        elif 90 <= c <= 97:
            fg = c - 90 + 8
        elif 40 <= c <= 47:
            bg = c - 40
        elif 100 <= c <= 107:
            bg = c - 100 + 8
        elif c == 39:
            fg = None
        elif c == 49:
            bg = None
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                value, i = codes[i + 2], i + 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                value, i = tuple(codes[i + 2:i + 5]), i + 4
            else:
                value = None
            if c == 38:
                fg = value
            else:
                bg = value
        i += 1
    return fg, bg, attrs


def parse_escaped_line(line, state=None):
    """Cells of one line of `capture-pane -e` output, and the colour state at its end (tmux
    carries it from line to line)."""
    cells, pos = [], 0
    state = state or (None, None, set())
    for m in _ESCAPE.finditer(line):
        for ch in line[pos:m.start()]:
            cells.append(Cell(ch, state[0], state[1], frozenset(state[2])))
        if m.group(1) is not None:
            state = _apply_sgr(m.group(1), (state[0], state[1], set(state[2])))
        pos = m.end()
    for ch in line[pos:]:
        cells.append(Cell(ch, state[0], state[1], frozenset(state[2])))
    return cells, state


class TmuxSession:
    def __init__(self, width=80, height=25, tmux=None):
        self.width, self.height = width, height
        self.tmux = tmux or os.environ.get("TMUX_PROGRAM") or shutil.which("tmux") or "tmux"
        self.socket = "gw-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.workdir = tempfile.mkdtemp(prefix="gw-e2e-")
        self.config = os.path.join(self.workdir, "tmux.conf")
        with open(self.config, "w") as f:
            f.write(TMUX_CONFIG)
        self.started = False
        # tmux must read pane output as UTF-8 whatever the caller's locale.
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def path(self, name):
        """A file in the session's own scratch folder."""
        return os.path.join(self.workdir, name)

    def tmux_command(self, *args, check=True, timeout=10):
        result = subprocess.run([self.tmux, "-L", self.socket, "-f", self.config, *args],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=self.env, timeout=timeout)
        if check and result.returncode != 0:
            raise TmuxError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self, argv, env=None, cwd=None, stdout=None):
        """Runs argv in a new pane. env: variables to set for the program (others inherited).
        stdout: a file to send the program's standard output to (default: the pane)."""
        assigns = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in (env or {}).items())
        command = " ".join(shlex.quote(a) for a in argv)
        if stdout is not None:
            command += " >" + shlex.quote(stdout)
        # The trap keeps the shell alive when Ctrl+C reaches the whole foreground group; a
        # caught signal is reset to the default in the program, an ignored one would not be.
        script = "trap : INT; %s%s; echo \"%s $?\"; exec sleep 600" % (
            ("export " + assigns + "; ") if assigns else "", command, EXIT_MARKER)
        args = ["new-session", "-d", "-s", "e2e", "-x", str(self.width), "-y", str(self.height)]
        if cwd:
            args += ["-c", cwd]
        self.tmux_command(*args, "sh -c " + shlex.quote(script))
        self.started = True

    def send(self, *keys):
        """tmux key names: "F1", "IC", "C-Left", "BTab", "Escape", "M-x", "Enter", "a"."""
        self.tmux_command("send-keys", "-t", "e2e", *keys)

    def send_text(self, text):
        self.tmux_command("send-keys", "-t", "e2e", "-l", text)

    def send_bytes(self, data):
        """Raw bytes to the program's terminal, e.g. a mouse report."""
        self.tmux_command("send-keys", "-t", "e2e", "-H", *("%02x" % b for b in data))

    def capture(self):
        out = self.tmux_command("capture-pane", "-p", "-N", "-t", "e2e")
        lines = out.split("\n")[:self.height]
        lines += [""] * (self.height - len(lines))
        return [l.ljust(self.width) for l in lines]

    def capture_escaped(self):
        out = self.tmux_command("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        return out.split("\n")[:self.height]

    def capture_cells(self):
        """Rows of cells; a row is as long as tmux printed it (trailing blanks may be cut)."""
        rows, state = [], None
        for line in self.capture_escaped():
            cells, state = parse_escaped_line(line, state)
            rows.append(cells)
        return rows

    def screen_text(self):
        return "\n".join(self.capture())

    def display(self, fmt):
        """A tmux format of the pane, e.g. "#{alternate_on}" or "#{mouse_any_flag}"."""
        return self.tmux_command("display-message", "-p", "-t", "e2e", fmt).strip()

    def resize(self, width, height):
        self.tmux_command("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def wait_for(self, predicate, timeout=10.0, what="the expected screen"):
        """Polls the screen until predicate(screen_text) is true; returns the screen text."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.screen_text()
            if predicate(text):
                return text
            if time.monotonic() > deadline:
                raise TmuxError("timed out waiting for %s; the screen was:\n%s" % (what, text))
            time.sleep(0.02)

    def settled_screen(self, timeout=10.0):
        """The screen with its attributes, once two captures in a row agree."""
        deadline = time.monotonic() + timeout
        last = self.capture_escaped()
        while True:
            time.sleep(0.02)
            now = self.capture_escaped()
            if now == last:
                return now
            if time.monotonic() > deadline:
                raise TmuxError("the screen kept changing:\n%s" % self.screen_text())
            last = now

    def wait_for_change(self, before, timeout=10.0, what="the screen to change"):
        """Polls until the screen with its attributes differs from `before` (settled_screen)."""
        deadline = time.monotonic() + timeout
        while self.capture_escaped() == before:
            if time.monotonic() > deadline:
                raise TmuxError("timed out waiting for %s; the screen was:\n%s"
                                % (what, self.screen_text()))
            time.sleep(0.02)

    def wait_for_text(self, needle, timeout=10.0):
        return self.wait_for(lambda s: needle in s, timeout, repr(needle))

    def wait_for_exit(self, timeout=10.0):
        """Waits until the program has ended; returns its status as the shell reports it."""
        pattern = re.compile(EXIT_MARKER + r" (\d+)")
        text = self.wait_for(lambda s: pattern.search(s), timeout, "the program to end")
        return int(pattern.search(text).group(1))

    def wait_for_file(self, name, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not (os.path.exists(name) and os.path.getsize(name) > 0):
            if time.monotonic() > deadline:
                raise TmuxError("timed out waiting for %s; the screen was:\n%s"
                                % (name, self.screen_text()))
            time.sleep(0.02)
        with open(name) as f:
            return f.read()

    def kill(self):
        if self.started:
            try:
                self.tmux_command("kill-server", check=False, timeout=5)
            except subprocess.TimeoutExpired:
                pass
            self.started = False
        shutil.rmtree(self.workdir, ignore_errors=True)


def wait_until(predicate, what, timeout=10.0):
    """Polls predicate() until it is true; a TmuxError naming `what` at the deadline."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TmuxError("timed out waiting for %s" % what)
        time.sleep(0.02)


def run_case(cases, name):
    """Runs the case function `case_<name>` of `cases` (a script's globals()) and returns the
    script's exit status: 0 passed, 1 failed, 2 no such case."""
    test = cases.get("case_" + name)
    if test is None:
        print("unknown case %s" % name, file=sys.stderr)
        return 2
    try:
        test()
    except (AssertionError, TmuxError) as e:
        print("FAILED %s: %s" % (name, e), file=sys.stderr)
        return 1
    print("passed %s" % name)
    return 0
