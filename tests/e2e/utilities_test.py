"""End-to-end tests of the utilities on the menu bar, as a new user meets them: the real binary
in tmux, on a fresh folder.

    utilities_test.py --gearwick PATH CASE
"""

import argparse
import calendar
import datetime
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gearwick_test  # noqa: E402  (starting, the menu bar and leaving, as there)
from gearwick_test import check, choose_title, leave, start  # noqa: E402
from tmux_driver import TmuxSession, TmuxError  # noqa: E402

MONTHS = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST",
          "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"]
HEADING = re.compile(r"\b(%s) (\d{4})\b" % "|".join(MONTHS))


def shown_month(tmux):
    """The month shown big (the heading right of the small grids), as (month, year)."""
    for line in tmux.capture():
        m = HEADING.search(line[40:])
        if m:
            return MONTHS.index(m.group(1)) + 1, int(m.group(2))
    raise TmuxError("no month heading; the screen was:\n" + tmux.screen_text())


def wait_for_month(tmux, month, year):
    name = "%s %d" % (MONTHS[month - 1], year)
    tmux.wait_for(lambda s: any(name in line[40:] for line in s.split("\n")), what=name)


def case_utilities_calendar_as_a_new_user():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        choose_title(tmux, 5)  # "Calendar"
        tmux.wait_for_text("Monthly Calandar")
        month, year = shown_month(tmux)
        today = datetime.date.today()
        check((month, year) in ((today.month, today.year),
                                ((today - datetime.timedelta(days=1)).month,
                                 (today - datetime.timedelta(days=1)).year)),
              "the calendar opens on today's month", tmux)

        # A year back and forward again, by both keys the README names.
        tmux.send("C-PPage")
        wait_for_month(tmux, month, year - 1)
        tmux.send("F8")
        wait_for_month(tmux, month, year)
        tmux.send("F7")
        wait_for_month(tmux, month, year - 1)
        tmux.send("C-NPage")
        wait_for_month(tmux, month, year)
        tmux.send("PPage")
        prev = (12, year) if month == 1 else (month - 1, year)
        wait_for_month(tmux, *prev)
        tmux.send("NPage")
        wait_for_month(tmux, month, year)

        # The chosen day is in brackets; Enter names its weekday and long date.
        chosen = re.search(r"\[\s?(\d{1,2})\]", tmux.screen_text())
        check(chosen, "a day is chosen", tmux)
        day = datetime.date(year, month, int(chosen.group(1)))
        tmux.send("Enter")
        tmux.wait_for_text("Press any key to continue")
        weekday = calendar.day_name[day.weekday()].upper()
        long_date = "%s %d, %d" % (calendar.month_name[day.month], day.day, day.year)
        screen = tmux.screen_text()
        check(weekday in screen and long_date in screen,
              "the day window names %s %s" % (weekday, long_date), tmux)
        tmux.send("x")
        tmux.wait_for(lambda s: "Press any key" not in s, what="the day window closed")
        check("Monthly Calandar" in tmux.screen_text(), "still in the calendar", tmux)

        tmux.send("F3")
        tmux.wait_for(lambda s: "Monthly Calandar" not in s, what="the calendar closed")
        leave(tmux)


def case_utilities_view_file_as_a_new_user():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    os.makedirs(os.path.join(folder, "letters"))
    with open(os.path.join(folder, "letters", "brakes.txt"), "w") as f:
        f.write("Front pads and discs replaced\nRear shoes adjusted\n")
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("nothing here\n")
    # The directory line shows the end of a long path, so look for the folder's own name.
    start_dir = os.path.basename(folder) + "\\"
    with TmuxSession() as tmux:
        start(tmux, folder)
        choose_title(tmux, 4)  # "ViewFile"
        tmux.wait_for_text("Select a Text File to View")
        screen = tmux.screen_text()
        check(start_dir in screen, "the picker opens on the folder Gearwick started in", tmux)
        check("notes.txt" in screen and "letters" in screen and "..\\" in screen,
              "its file, its folder and the parent are listed", tmux)

        # Into the folder: the directory list holds "..\", "letters", then the drives.
        tmux.send("Tab", "Tab", "Down", "Enter")
        tmux.wait_for_text(start_dir + "letters\\")
        tmux.wait_for_text("brakes.txt")
        check("notes.txt" not in tmux.screen_text(), "only the folder's own files", tmux)

        # Enter on the file views it at once; Exit comes back to the same folder.
        tmux.send("BTab", "Enter")
        tmux.wait_for_text("Front pads and discs replaced")
        check("Rear shoes adjusted" in tmux.screen_text(), "the whole file is shown", tmux)
        tmux.send("Escape")
        tmux.wait_for_text("Select a Text File to View")
        check(start_dir + "letters\\" in tmux.screen_text(), "back in the same folder", tmux)

        # Cancel; opening the picker again finds the start folder current as before.
        time.sleep(0.2)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Select a Text File" not in s, what="the picker closed")
        tmux.send("Enter")  # the menu bar is back on "ViewFile"
        tmux.wait_for_text("Select a Text File to View")
        check(start_dir + "letters" not in tmux.screen_text() and start_dir in tmux.screen_text(),
              "Cancel left the start folder current", tmux)
        time.sleep(0.2)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Select a Text File" not in s, what="the picker closed")
        leave(tmux)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gearwick", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    gearwick_test.GEARWICK = args.gearwick
    globals()["case_" + args.case]()
    print("passed:", args.case)


if __name__ == "__main__":
    main()
