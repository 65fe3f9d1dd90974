"""End-to-end tests of the terminal back end: terminal_probe runs in tmux, and the tests read
what the terminal shows (glyphs, colours through the escape sequences, echoed key codes) and
how the terminal is left when the probe ends or is killed.

    terminal_probe_test.py --probe PATH CASE
"""

import argparse
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_driver import TmuxSession, TmuxError, run_case  # noqa: E402

PROBE = None
# ANSI colour number of each PC colour (PC blue 1 and red 4, cyan 3 and brown 6 swap).
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
TITLE = "Gearwick terminal probe"


class Probe:
    """The probe in a fresh tmux server; its stdout goes to a file, never the screen."""

    def __init__(self, tmux, env=None, quit_key=None):
        self.tmux = tmux
        self.pid_file = tmux.path("pid")
        self.out_file = tmux.path("stdout")
        argv = [PROBE, "--pid-file", self.pid_file]
        if quit_key:
            argv += ["--quit", quit_key]
        tmux.start(argv, env=dict({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}, **(env or {})),
                   stdout=self.out_file)
        self.pid = int(tmux.wait_for_file(self.pid_file))
        tmux.wait_for_text(TITLE)

    def keys(self):
        with open(self.out_file) as f:
            return [l.split(" ", 1)[1] for l in f.read().splitlines() if l.startswith("key ")]

    def wait_for_keys(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.keys()) < count:
            if time.monotonic() > deadline:
                raise TmuxError("probe received %r, waited for %d keys; screen:\n%s"
                                % (self.keys(), count, self.tmux.screen_text()))
            time.sleep(0.01)
        return self.keys()

    def wait_for_key(self, code, timeout=10.0):
        deadline = time.monotonic() + timeout
        while code not in self.keys():
            if time.monotonic() > deadline:
                raise TmuxError("probe received %r, waited for %s" % (self.keys(), code))
            time.sleep(0.01)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def cell(rows, row, column):
    line = rows[row]
    return line[column] if column < len(line) else None


def grid_cells(tmux):
    """(bg, fg, cell) for every cell of the colour grid that shows a digit."""
    rows = tmux.capture_cells()
    for bg in range(16):
        for fg in range(16):
            yield bg, fg, cell(rows, 2 + bg, 3 + 2 * fg)


def terminal_flags(tmux):
    return {name: tmux.display("#{%s}" % name)
            for name in ("alternate_on", "mouse_any_flag", "keypad_cursor_flag", "cursor_flag")}


RUNNING = {"alternate_on": "1", "mouse_any_flag": "1", "keypad_cursor_flag": "1",
           "cursor_flag": "1"}
RESTORED = {"alternate_on": "0", "mouse_any_flag": "0", "keypad_cursor_flag": "0",
            "cursor_flag": "1"}


def case_terminal_glyphs_and_colours():
    with TmuxSession() as tmux:
        probe = Probe(tmux)
        screen = tmux.capture()
        check("mode=Sixteen utf8=1 size=80x25" in screen[0], screen[0])
        boxes = [screen[r][40:50] for r in range(2, 8)]
        # NUL and 0xFF show as blanks, the control range as its graphics.
        check(boxes == ["┌────────┐", "│░▒▓█▄▀▌▐│", "└────────┘",
                        "╔════════╗", "║☺☻♥♦⌂é  ║", "╚════════╝"], "\n".join(boxes))
        for bg, fg, c in grid_cells(tmux):
            where = "attr %X%X" % (bg, fg)
            check(c is not None, where + " missing")
            check(c.bg == ANSI_OF_PC[bg], "%s: background %r" % (where, c.bg))
            if fg != bg:
                check(c.char == "%X" % fg and c.fg == ANSI_OF_PC[fg],
                      "%s: %r in %r" % (where, c.char, c.fg))
            else:
                check(c.char == " ", where + ": same colours must show blank")
            check(not c.attrs, "%s: attributes %r" % (where, c.attrs))
        with open(probe.out_file) as f:
            check(f.read().startswith("probe: started"), "stdout went elsewhere")
        check("probe: started" not in tmux.screen_text(), "stdout reached the screen")


# tmux key name (or ("text", s) for literal text) and the code the probe must report.
KEYS = [
    ("F1", "111"), ("F2", "118"), ("F3", "117"), ("F4", "114"), ("F5", "115"), ("F6", "116"),
    ("F7", "11C"), ("F8", "120"), ("F9", "119"), ("F10", "113"), ("F11", "11A"),
    ("F12", "11E"), ("IC", "10F"), ("DC", "110"), ("Home", "11B"), ("End", "11D"),
    ("PPage", "107"), ("NPage", "10E"), ("Up", "105"), ("Down", "106"), ("Left", "108"),
    ("Right", "109"), ("C-Left", "10A"), ("C-Right", "10B"), ("C-Home", "10C"),
    ("C-End", "10D"), ("C-PPage", "11C"), ("C-NPage", "120"), ("BTab", "103"),
    ("Tab", "102"), ("Enter", "101"), ("BSpace", "104"), ("Escape", "100"), ("M-x", "258"),
    ("M-5", "235"), ("C-a", "301"), ("C-s", "313"), ("C-v", "316"), ("a", "61"), ("Z", "5A"),
    (("text", "é"), "82"), (("text", "│"), "B3"), (("text", "½"), "AB"),
]


def send_key(tmux, k):
    if isinstance(k, tuple):
        tmux.send_text(k[1])
    else:
        tmux.send(k)


def case_terminal_keys():
    with TmuxSession() as tmux:
        probe = Probe(tmux, quit_key="311")  # Ctrl+Q, so that F10 can be echoed
        for i, (k, _) in enumerate(KEYS):
            # One at a time: Esc followed at once by a key would be Alt+key.
            send_key(tmux, k)
            probe.wait_for_keys(i + 1)
        got = probe.keys()
        want = [code for _, code in KEYS]
        bad = [(k, w, g) for (k, _), w, g in zip(KEYS, want, got) if w != g]
        check(not bad, "key, wanted, got: %r" % bad)
        # A character without a code-page form is reported as one the program cannot store,
        # never turned into another byte.
        tmux.send_text("€")
        tmux.send("b")
        check(probe.wait_for_keys(len(KEYS) + 2)[len(KEYS):] == ["F82", "62"], repr(probe.keys()))
        tmux.wait_for_text("Last: 62")
        tmux.send("C-q")
        check(tmux.wait_for_exit() == 0, "Ctrl+Q did not end the probe")


# Byte sequences of other terminal types (their terminfo entries), and the codes they must give:
# the Ctrl+cursor keys are looked up per terminal, and xterm reports the mouse in SGR form.
OTHER_TERMINALS = {
    "xterm-256color": [
        (b"\x1bOP", "111"), (b"\x1bOH", "11B"), (b"\x1bOF", "11D"), (b"\x1b[2~", "10F"),
        (b"\x1b[3~", "110"), (b"\x1b[5~", "107"), (b"\x1b[Z", "103"), (b"\x1b[15~", "115"),
        (b"\x1b[24~", "11E"), (b"\x1b[1;5D", "10A"), (b"\x1b[1;5H", "10C"),
        (b"\x1b[1;5F", "10D"), (b"\x1b[5;5~", "11C"), (b"\x1bOD", "108"), (b"\x7f", "104"),
        (b"\x1b[<0;11;6M\x1b[<0;11;6m", "FA0@5,10"),
    ],
    "linux": [
        (b"\x1b[[A", "111"), (b"\x1b[[E", "115"), (b"\x1b[1~", "11B"), (b"\x1b[4~", "11D"),
        (b"\x1b[2~", "10F"), (b"\x1b\t", "103"), (b"\x1b[D", "108"), (b"\x1bq", "251"),
    ],
}


def case_terminal_keys_of_other_terminals():
    for term, sequences in OTHER_TERMINALS.items():
        with TmuxSession() as tmux:
            probe = Probe(tmux, env={"TERM": term})
            for i, (data, _) in enumerate(sequences):
                tmux.send_bytes(data)
                probe.wait_for_keys(i + 1)
            want = [code for _, code in sequences]
            check(probe.keys() == want, "%s: wanted %r, got %r" % (term, want, probe.keys()))


# Under a terminal type that does not match the terminal (its description lists other
# sequences), the common forms still give their keys and anything else is dropped whole.
MISMATCHED = [
    ("Home", "11B"), ("End", "11D"), ("IC", "10F"), ("DC", "110"), ("F5", "115"),
    (b"\x1b[1~", "11B"), (b"\x1b[4~", "11D"), (b"\x1b[H", "11B"), (b"\x1b[F", "11D"),
    (b"\x1bOH", "11B"), (b"\x1bOF", "11D"), (b"\x1b[2~", "10F"), (b"\x1b[3~", "110"),
    (b"\x1b[15~", "115"), (b"\x1b[[A", "111"), (b"\x1b[1;5D", "10A"), (b"\x1bOM", "101"),
]


def case_terminal_keys_under_a_mismatched_type():
    for term in ("vt100", "ansi"):
        with TmuxSession() as tmux:
            probe = Probe(tmux, env={"TERM": term})
            for i, (k, _) in enumerate(MISMATCHED):
                if isinstance(k, bytes):
                    tmux.send_bytes(k)
                else:
                    tmux.send(k)
                probe.wait_for_keys(i + 1)
            # Unknown sequences are dropped whole: neither Esc nor their bytes arrive.
            tmux.send_bytes(b"\x1b[99~")
            tmux.send_bytes(b"\x1b[?1;2c")
            tmux.send("a")
            got = probe.wait_for_keys(len(MISMATCHED) + 1)
            time.sleep(0.2)
            want = [code for _, code in MISMATCHED] + ["61"]
            check(probe.keys() == want, "%s: wanted %r, got %r" % (term, want, probe.keys()))


def x10_mouse(button, row, column):
    return bytes([0x1B, 0x5B, 0x4D, 32 + button, 33 + column, 33 + row])


def case_terminal_mouse():
    with TmuxSession() as tmux:
        probe = Probe(tmux)
        check(tmux.display("#{mouse_any_flag}") == "1", "mouse reporting is off")
        press, release, right = 0, 3, 2
        tmux.send_bytes(x10_mouse(press, 5, 10) + x10_mouse(release, 5, 10))
        check(probe.wait_for_keys(1) == ["FA0@5,10"], repr(probe.keys()))
        tmux.send_bytes((x10_mouse(press, 7, 3) + x10_mouse(release, 7, 3)) * 2)
        probe.wait_for_keys(2)
        tmux.send_bytes(x10_mouse(right, 24, 79) + x10_mouse(release, 24, 79))
        probe.wait_for_keys(3)
        tmux.send_bytes(x10_mouse(64, 1, 1))
        probe.wait_for_keys(4)
        tmux.send_bytes(x10_mouse(65, 2, 2))
        got = probe.wait_for_keys(5)
        time.sleep(0.3)  # a late single click after the double click would show here
        check(probe.keys() == ["FA0@5,10", "FA2@7,3", "FA1@24,79", "FA3@1,1", "FA4@2,2"],
              repr(probe.keys()))


def normalised(text):
    return " ".join(text.split())


def case_terminal_small_screen():
    with TmuxSession() as tmux:
        probe = Probe(tmux)
        tmux.resize(60, 20)
        tmux.wait_for(lambda s: "Gearwick needs a terminal of at least 80 columns and 25 rows"
                      in normalised(s), what="the size message")
        check("60 columns and 20 rows" in normalised(tmux.screen_text()), tmux.screen_text())
        check(TITLE not in tmux.screen_text(), "a cut screen is shown")
        tmux.send("a")  # swallowed: nobody can see what it would do
        tmux.resize(80, 25)
        tmux.wait_for_text("size=80x25")
        tmux.send("b")
        probe.wait_for_key("62")
        keys = [k for k in probe.keys() if k != "121"]
        check(keys == ["62"], "keys while too small reached the program: %r" % probe.keys())
        check("121" in probe.keys(), "no Resize event: %r" % probe.keys())
        screen = tmux.capture()
        check(screen[2][40:50] == "┌────────┐", "not repainted:\n" + "\n".join(screen))


def case_terminal_restore_on_exit():
    with TmuxSession() as tmux:
        probe = Probe(tmux)
        check(terminal_flags(tmux) == RUNNING, "while running: %r" % terminal_flags(tmux))
        tmux.send("F10")
        check(tmux.wait_for_exit() == 0, "probe failed")
        check(terminal_flags(tmux) == RESTORED, "after exit: %r" % terminal_flags(tmux))
        check(TITLE not in tmux.screen_text(), "the probe's screen stayed")
        with open(probe.out_file) as f:
            check(f.read().endswith("probe: quit\n"), "no orderly end")


def case_terminal_restore_on_signals():
    sigs = [signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGHUP,
            signal.SIGTERM, signal.SIGQUIT, "C-c"]
    for sig in sigs:
        with TmuxSession() as tmux:
            probe = Probe(tmux)
            if sig == "C-c":
                tmux.send("C-c")  # through the terminal: SIGINT from the line discipline
                sig, name = signal.SIGINT, "Ctrl+C"
            else:
                name = sig.name
                os.kill(probe.pid, sig)
            status = tmux.wait_for_exit()
            # The handler re-raises, so the probe dies of the signal itself.
            check(status == 128 + sig, "%s: exit status %d" % (name, status))
            check(terminal_flags(tmux) == RESTORED,
                  "%s: terminal left %r" % (name, terminal_flags(tmux)))


def case_terminal_eight_colours():
    for term in ("screen", "linux"):
        with TmuxSession() as tmux:
            Probe(tmux, env={"TERM": term})
            check("mode=Eight" in tmux.capture()[0], tmux.capture()[0])
            for bg, fg, c in grid_cells(tmux):
                where = "%s attr %X%X" % (term, bg, fg)
                check(c is not None and c.bg == ANSI_OF_PC[bg & 7],
                      "%s: background %r" % (where, c and c.bg))
                blink = "blink" in c.attrs
                check(blink == (term == "linux" and bg >= 8), "%s: blink %r" % (where, c.attrs))
                if fg == bg:
                    check(c.char == " ", where + " should be blank")
                    continue
                check(c.char == "%X" % fg, "%s: shows %r" % (where, c.char))
                bold = "bold" in c.attrs
                check(bold == (fg >= 8), "%s: bold %r" % (where, c.attrs))
                # Visible: its own colour, or set apart by bold or blink.
                check(c.fg != c.bg or bold or blink, "%s: invisible" % where)
                if (fg & 7) != (bg & 7) and not (fg & 7 == 5 and bg & 7 == 5):
                    check(c.fg == ANSI_OF_PC[fg & 7], "%s: foreground %r" % (where, c.fg))


def case_terminal_mono():
    with TmuxSession() as tmux:
        Probe(tmux, env={"NO_COLOR": "1"})
        check("mode=Mono" in tmux.capture()[0], tmux.capture()[0])
        reversed_ = {4, 5} | set(range(7, 16))
        for bg, fg, c in grid_cells(tmux):
            where = "attr %X%X" % (bg, fg)
            check(c.fg is None and c.bg is None, "%s: colour %r/%r" % (where, c.fg, c.bg))
            check(("reverse" in c.attrs) == (bg in reversed_), "%s: %r" % (where, c.attrs))
            if fg != bg:
                check(("bold" in c.attrs) == (fg > 8), "%s: %r" % (where, c.attrs))
                check(("dim" in c.attrs) == (fg == 8), "%s: %r" % (where, c.attrs))
                check(("underscore" in c.attrs) == (fg & 7 in (4, 5, 6)),
                      "%s: %r" % (where, c.attrs))


def case_terminal_ascii_fallback():
    with TmuxSession() as tmux:
        probe = Probe(tmux, env={"LANG": "C", "LC_ALL": "C"})
        screen = tmux.capture()
        check("utf8=0" in screen[0], screen[0])
        boxes = [screen[r][40:50] for r in range(2, 8)]
        check(boxes == ["+--------+", "|.:##_-##|", "+--------+",
                        "+========+", "|oo**^e  |", "+========+"], "\n".join(boxes))
        # Typed UTF-8 cannot be trusted without a UTF-8 locale: each of its bytes is refused
        # as a character the program cannot store, never taken as a wrong byte.
        tmux.send_text("é")
        tmux.send("a")
        check(probe.wait_for_keys(3) == ["F82", "F82", "61"], repr(probe.keys()))
        time.sleep(0.1)
        check(probe.keys() == ["F82", "F82", "61"], repr(probe.keys()))
    # A UTF-8 locale that is not installed still gets UTF-8 glyphs.
    with TmuxSession() as tmux:
        Probe(tmux, env={"LANG": "xx_YY.UTF-8", "LC_ALL": ""})
        check("utf8=1" in tmux.capture()[0], tmux.capture()[0])
        check(tmux.capture()[2][40:50] == "┌────────┐", tmux.capture()[2])


def case_terminal_open_failures():
    for env, message in ((["TERM=no-such-terminal"], 'Unknown terminal type "no-such-terminal"'),
                         (["TERM=dumb"], 'Unknown terminal type "dumb"'),
                         (["-u", "TERM"], "TERM is not set")):
        with TmuxSession() as tmux:
            tmux.start(["env", *env, PROBE])
            check(tmux.wait_for_exit() == 2, "%r: not refused" % env)
            check(message in tmux.screen_text(), "%r: no clear message:\n%s"
                  % (env, tmux.screen_text()))
            check(terminal_flags(tmux) == RESTORED,
                  "%r: terminal left %r" % (env, terminal_flags(tmux)))


def main():
    global PROBE
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    PROBE = args.probe
    return run_case(globals(), args.case)


if __name__ == "__main__":
    sys.exit(main())
