"""End-to-end tests of keys and characters in the real program, in tmux: a character the code
page cannot hold refused with a hint, keys after Ctrl+Z and fg, and Home and End under a
terminal type that does not match the terminal.

    keys_test.py --gearwick PATH CASE
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gearwick_test as g  # noqa: E402
from tmux_driver import TmuxSession, run_case, wait_until  # noqa: E402

check = g.check
HINT = "That character cannot be stored"


def case_keys_unstorable_character_refused():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        g.start(tmux, folder)
        g.open_empty_customers(tmux)
        tmux.send_text("Café Müller ")
        tmux.send_text("€")
        screen = tmux.wait_for_text(HINT)
        check(HINT in tmux.capture()[24], "the hint is on the bottom row", tmux)
        tmux.send_text("😀")
        tmux.wait_for_text(HINT)
        tmux.send_text("x")
        tmux.wait_for(lambda s: HINT not in s, what="the hint gone with the next key")
        check("Café Müller x" in tmux.screen_text(), "the name as typed less what was refused",
              tmux)
        tmux.send("M-o")
        tmux.wait_for_text("CUSTOMER LIST")
        tmux.wait_for_text("Café Müller x")
        tmux.send("Escape")
        tmux.wait_for(lambda s: "CUSTOMER LIST" not in s, what="the Customers list closed")
        g.escape(tmux)
        g.leave(tmux)


def start_in_shell(tmux, folder):
    """The program started from an interactive shell, which has job control."""
    tmux.start(["bash", "--norc", "--noprofile", "-i"], env={"PS1": "$ "}, cwd=folder)
    tmux.wait_for_text("$")
    assigns = " ".join("%s=%s" % kv for kv in g.ENV.items())
    tmux.send_text("%s %s" % (assigns, g.GEARWICK))
    tmux.send("Enter")
    tmux.wait_for_text("Ver. 2.02")
    tmux.wait_for_text("Invoices")


def seed_orders(folder, count):
    for n in range(1, count + 1):
        g.subprocess.run([g.SEED, "order", str(n), "1"], cwd=folder, check=True, timeout=20)


def case_keys_after_suspend_and_resume():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    seed_orders(folder, 3)
    with TmuxSession() as tmux:
        start_in_shell(tmux, folder)
        tmux.send("M-i")
        tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        tmux.send("C-z")
        tmux.wait_for_text("Stopped")
        check(tmux.display("#{alternate_on}") == "0", "the shell's screen while stopped", tmux)
        tmux.send_text("fg")
        tmux.send("Enter")
        tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        check(tmux.display("#{keypad_cursor_flag}") == "1", "keypad mode restored", tmux)
        check(tmux.display("#{alternate_on}") == "1", "alternate screen restored", tmux)
        before = tmux.settled_screen()
        tmux.send("Down")
        tmux.wait_for_change(before, what="the Down to act")
        check("ORDER LIST BY MOST RECENT DATE" in tmux.screen_text(),
              "the first key after fg is Down, not Esc", tmux)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "ORDER LIST" not in s, what="the list closed")
        leave_to_shell(tmux)


def case_keys_monochrome_focus_and_hot_letters():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    for term in ("tmux-256color", "vt100"):
        with TmuxSession() as tmux:
            tmux.start([g.GEARWICK], env=dict(g.ENV, NO_COLOR="1", TERM=term), cwd=folder)
            tmux.wait_for_text("Ver. 2.02")
            screen = tmux.wait_for_text("Invoices")
            rows = tmux.capture_cells()
            bar = rows[1]
            at = screen.split("\n")[1].index("Invoices")
            check("underscore" in bar[at].attrs and "underscore" not in bar[at + 1].attrs,
                  "%s: the menu bar's hot letter stands out: %r %r"
                  % (term, bar[at].attrs, bar[at + 1].attrs), tmux)
            # An empty Invoices list puts the focus on Insert.
            tmux.send("M-i")
            tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")

            def insert_and_change():
                """The looks of the Insert and Change buttons, past their hot letters."""
                lines = tmux.capture()
                row = next(r for r, l in enumerate(lines) if "Insert" in l and "Change" in l)
                cells = tmux.capture_cells()[row]
                insert, change = lines[row].index("Insert"), lines[row].index("Change")
                return cells[insert + 1].attrs, cells[change + 1].attrs

            wait_until(lambda: len(set(insert_and_change())) == 2,
                       "%s: the focused Insert button to look unlike Change" % term)
            tmux.send("Escape")
            tmux.wait_for(lambda s: "ORDER LIST" not in s, what="the list closed")
            g.leave(tmux)


def case_keys_home_and_end_under_a_mismatched_terminal_type():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    seed_orders(folder, 3)
    with TmuxSession() as tmux:
        # vt100 lists neither tmux's Home nor its End.
        tmux.start([g.GEARWICK], env=dict(g.ENV, TERM="vt100"), cwd=folder)
        tmux.wait_for_text("Invoices")
        tmux.send("M-i")
        tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        for k in ("End", "Home", "End"):
            before = tmux.settled_screen()
            tmux.send(k)
            tmux.wait_for_change(before, what="%s to move the highlight" % k)
            check("ORDER LIST BY MOST RECENT DATE" in tmux.screen_text(),
                  "%s is not Esc: the list stays" % k, tmux)
        # The order form: Home and End move in a field, they neither cancel nor type.
        tmux.send("M-i")
        tmux.wait_for_text("Auto Invoice/Receipt Form")
        # A digit typed after each key shows where it left the cursor: the 0 over the 1 at the
        # start of the three-digit field, the 3 after the 2 at the end of the text.
        tmux.send_text("12")
        tmux.send("Home")
        tmux.send_text("0")
        tmux.send("End")
        tmux.send_text("3")
        screen = tmux.wait_for(lambda s: "Acct No: 023" in s or "Auto Invoice" not in s,
                               what="the digits typed around Home and End")
        check("Auto Invoice/Receipt Form" in screen, "Home did not cancel the form", tmux)
        check("Acct No: 023" in screen, "Home and End moved to the ends of the text", tmux)
        check("[1~" not in screen and "[4~" not in screen, "no sequence typed as text", tmux)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Auto Invoice" not in s, what="the form cancelled")
        tmux.send("Escape")
        tmux.wait_for(lambda s: "ORDER LIST" not in s, what="the list closed")
        g.leave(tmux)


def leave_to_shell(tmux):
    """Exit Program, then the shell ends with the program's status; a key just before it must
    have acted (see gearwick_test.escape)."""
    tmux.send("M-x")
    tmux.wait_for_text(g.PULLDOWN)
    tmux.send("Enter")
    tmux.wait_for(lambda s: "Invoices" not in s, what="the program ended")
    tmux.send_text("exit $?")
    tmux.send("Enter")
    status = tmux.wait_for_exit()
    check(status == 0, "exit code 0, got %d" % status, tmux)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gearwick", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    g.GEARWICK = args.gearwick
    g.SEED = args.seed
    return run_case(globals(), args.case)


if __name__ == "__main__":
    sys.exit(main())
