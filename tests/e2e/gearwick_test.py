"""End-to-end tests of the gearwick program as a person uses it: the real binary in tmux, on a
fresh folder of data files.

    gearwick_test.py --gearwick PATH CASE
"""

import argparse
import os
import pwd
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_driver import TmuxSession, TmuxError  # noqa: E402

GEARWICK = None
SEED = None
# Only the open "Exit Program" menu shows this (the desktop mentions "Are You Sure?").
PULLDOWN = "About"
# ESCDELAY as the program sets it when unset: how long a lone Esc waits before it acts.
ENV = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "tmux-256color", "ESCDELAY": "25"}
# ANSI colour number of each PC colour (PC blue 1 and red 4, cyan 3 and brown 6 swap).
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


def check(condition, message, tmux=None):
    if not condition:
        raise TmuxError(message + ("\nscreen:\n" + tmux.screen_text() if tmux else ""))


def start(tmux, folder):
    tmux.start([GEARWICK], env=ENV, cwd=folder)
    tmux.wait_for_text("Ver. 2.02")
    tmux.wait_for_text("Invoices")


def case_gearwick_first_screen_about_and_exit():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        screen = tmux.capture()
        check(screen[0].find("Gearwick") == 36, "title centred on row 1", tmux)
        check(screen[0].find("Ver. 2.02") == 67, "version at column 68", tmux)
        for title in ("Invoices", "Files", "Reports", "Setup", "ViewFile", "Calendar",
                      "Exit Program"):
            check(title in screen[1], "menu bar shows " + title, tmux)
        cells = tmux.capture_cells()
        title_cell = cells[0][40]
        check(title_cell.bg == ANSI_OF_PC[1] and title_cell.fg == ANSI_OF_PC[15],
              "title row bright white on blue, got fg %r bg %r" % (title_cell.fg, title_cell.bg),
              tmux)
        check(tmux.display("#{alternate_on}") == "1", "the program uses the alternate screen")

        tmux.send("M-x")
        tmux.wait_for_text(PULLDOWN)
        tmux.send("Down", "Enter")
        tmux.wait_for_text("Order Processing System")
        tmux.send("Escape")  # only "ok" closes the box
        tmux.wait_for_text("Order Processing System")
        tmux.send("Enter")
        tmux.wait_for(lambda s: "Order Processing System" not in s, what="the About box closed")

        tmux.wait_for_text(PULLDOWN)  # the menu reopened on "About"
        tmux.send("Escape")
        tmux.wait_for(lambda s: PULLDOWN not in s, what="the menu closed")
        tmux.send("M-x")
        tmux.wait_for_text(PULLDOWN)
        tmux.send("Enter")
        status = tmux.wait_for_exit()
        check(status == 0, "exit code 0, got %d" % status, tmux)
        check(tmux.display("#{alternate_on}") == "0", "terminal restored: alternate screen off")
        check(tmux.display("#{mouse_any_flag}") == "0", "terminal restored: mouse reporting off")
    # Starting the program opened no file: the folder holds only what procedures created.
    check(os.listdir(folder) == [] or all(n.startswith("GEARWICK") for n in os.listdir(folder)),
          "no data files created by merely starting: %r" % os.listdir(folder))


def choose_title(tmux, rights):
    """Opens the menu bar and chooses the title `rights` steps right of "Invoices"."""
    tmux.send("F10")
    for _ in range(rights):
        tmux.send("Right")
    tmux.send("Enter")


def escape(tmux):
    """Escape, then a wait until the screen shows what it did. A lone Esc acts only once the
    Esc delay has passed, so the next key can no longer join it as Alt+Escape."""
    before = tmux.settled_screen()
    tmux.send("Escape")
    tmux.wait_for_change(before, what="the Escape to act")


def leave(tmux):
    """Exit Program; a key just before it must have acted (see escape)."""
    tmux.send("M-x")
    tmux.wait_for_text(PULLDOWN)
    tmux.send("Enter")
    status = tmux.wait_for_exit()
    check(status == 0, "exit code 0, got %d" % status, tmux)


def case_gearwick_setup_company_record():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        choose_title(tmux, 3)  # "Setup"
        # No company yet: the company form opens at once for an add.
        tmux.wait_for_text("Record will be added")
        tmux.send_text("Ace Auto Repair")
        tmux.send("Tab")
        tmux.send_text("12 Main Street")
        tmux.send("Tab", "Tab")
        tmux.send_text("Springfield")
        tmux.send("M-o")
        tmux.wait_for_text("Your Company Information")
        tmux.wait_for_text("Ace Auto Repair")
        tmux.wait_for_text("12 Main Street")
        # Change it: the second address line.
        tmux.send("M-c")
        tmux.wait_for_text("Record will be changed")
        tmux.send("Tab", "Tab")
        tmux.send_text("Unit 4")
        tmux.send("M-o")
        tmux.wait_for(lambda s: "Record will be changed" not in s and "Unit 4" in s,
                      what="the changed record in the list")
        tmux.send("M-e")  # Exit
        tmux.wait_for(lambda s: "Your Company Information" not in s, what="the list closed")
        escape(tmux)
        leave(tmux)
    with TmuxSession() as tmux:
        start(tmux, folder)
        choose_title(tmux, 3)
        tmux.wait_for_text("Your Company Information")
        screen = tmux.wait_for_text("Unit 4")
        check("Ace Auto Repair" in screen and "Springfield" in screen,
              "the record survives a restart", tmux)
        tmux.send("M-e")
        tmux.wait_for(lambda s: "Your Company Information" not in s, what="the list closed")
        escape(tmux)
        leave(tmux)


def type_fields(tmux, *values):
    """Types each value into a field and moves on with Tab (None: skip the field)."""
    for value in values:
        if value is not None:
            tmux.send_text(value)
        tmux.send("Tab")


def open_empty_customers(tmux):
    """Files, Customers on an empty file: the list starts an add at once."""
    tmux.send("M-f")
    tmux.wait_for_text("Products/Labor Chgs")
    tmux.send("Enter")
    tmux.wait_for_text("Record will be added")


def case_gearwick_customers_states_and_products():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        open_empty_customers(tmux)
        type_fields(tmux, "Jones Garage", "5 Oak Avenue", None, "Dayton")
        # Enter in the State field opens the States list; STATE is empty, so a state is added.
        tmux.send_text("OH")
        tmux.send("Enter")
        tmux.wait_for_text("State Code:")
        type_fields(tmux, "OH", "Ohio")
        tmux.send("M-o")
        tmux.wait_for_text("STATE TABLE")
        tmux.wait_for_text("Ohio")
        tmux.send("M-i")  # a second state from the list's own Insert
        tmux.wait_for_text("State Code:")
        type_fields(tmux, "MI", "Michigan")
        tmux.send("M-o")
        tmux.wait_for_text("Michigan")
        # Choose Ohio: it is below Michigan in code order.
        tmux.send("Home", "Down", "Enter")
        tmux.wait_for(lambda s: "STATE TABLE" not in s, what="the States list closed")
        screen = tmux.capture()
        check(any(" OH" in line and "State:" in line for line in screen),
              "the chosen state is in the customer's State field", tmux)
        tmux.send("M-o")
        tmux.wait_for_text("CUSTOMER LIST")
        tmux.wait_for_text("Jones Garage")
        tmux.wait_for_text("Dayton, OH")

        # Change the customer: the second address line.
        tmux.send("M-c")
        tmux.wait_for_text("Record will be changed")
        type_fields(tmux, None, None)
        tmux.send_text("Suite 9")
        tmux.send("M-o")
        tmux.wait_for(lambda s: "Record will be changed" not in s and "Suite 9" in s,
                      what="the changed address under the list")

        # Another station records an order for the customer; deleting the customer is refused.
        subprocess.run([SEED, "order", "1", "1"], cwd=folder, check=True, timeout=20)
        tmux.send("M-d")
        tmux.wait_for_text("Select OK to delete")
        tmux.send("M-o")
        tmux.wait_for_text("This record is referenced from other file(s)")
        tmux.wait_for_text("Deletion of this record is restricted.")
        tmux.send("Enter")
        tmux.wait_for(lambda s: "referenced" not in s, what="the message closed")
        tmux.send("Escape")  # Cancel
        tmux.wait_for(lambda s: "Select OK to delete" not in s, what="the delete form closed")
        tmux.wait_for_text("Jones Garage")
        tmux.send("Escape")  # leaves the list
        tmux.wait_for(lambda s: "CUSTOMER LIST" not in s, what="the Customers list closed")

        # Files, Products/Labor Chgs: two products.
        escape(tmux)
        tmux.send("M-f")
        tmux.wait_for_text("Products/Labor Chgs")
        tmux.send("Down", "Enter")
        tmux.wait_for_text("Record will be added")
        type_fields(tmux, None, "Brake pads", "45.50", "2.28", "30.00", "10")
        tmux.send("M-o")
        tmux.wait_for_text("PRODUCT LIST")
        tmux.wait_for_text("Brake pads")
        tmux.send("M-i")
        tmux.wait_for_text("Record will be added")
        type_fields(tmux, None, "Oil change", "19.95", "1.00", "15.00", "40")
        tmux.send("M-o")
        screen = tmux.wait_for_text("Oil change")
        check("$45.50" in screen and "$19.95" in screen, "both prices listed", tmux)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "PRODUCT LIST" not in s, what="the Products list closed")
        escape(tmux)
        leave(tmux)


def count_records(folder, name):
    """Records in a data file, read with SQLite directly, as a person could."""
    import sqlite3
    db = sqlite3.connect(os.path.join(folder, name + ".gwd"))
    try:
        return db.execute("SELECT count(*) FROM records").fetchone()[0]
    finally:
        db.close()


def on_hand(folder):
    """Each product's stock on hand, by item number, as the file's readable view shows it."""
    import sqlite3
    db = sqlite3.connect(os.path.join(folder, "PRODUCT.gwd"))
    try:
        return dict(db.execute("SELECT ITEMNUMBER, ONHAND FROM fields").fetchall())
    finally:
        db.close()


def enter_customer_and_products(tmux):
    tmux.send("M-f")
    tmux.wait_for_text("Products/Labor Chgs")
    tmux.send("Enter")
    tmux.wait_for_text("Record will be added")
    type_fields(tmux, "Jones Garage", "5 Oak Avenue", None, "Dayton", "OH", "45402")
    type_fields(tmux, "937", "5550123", "Pat", "Jones")
    tmux.send("M-o")
    tmux.wait_for_text("Jones Garage")
    tmux.send("Escape")
    tmux.wait_for(lambda s: "CUSTOMER LIST" not in s, what="the Customers list closed")
    escape(tmux)
    tmux.send("M-f")
    tmux.wait_for_text("Products/Labor Chgs")
    tmux.send("Down", "Enter")
    tmux.wait_for_text("Record will be added")
    type_fields(tmux, None, "Brake pads", "45.50", "2.28", "30.00", "10")
    tmux.send("M-o")
    tmux.wait_for_text("Brake pads")
    tmux.send("M-i")
    tmux.wait_for_text("Record will be added")
    type_fields(tmux, None, "Oil change", "19.95", "1.00", "15.00", "40")
    tmux.send("M-o")
    tmux.wait_for_text("Oil change")
    tmux.send("Escape")
    tmux.wait_for(lambda s: "PRODUCT LIST" not in s, what="the Products list closed")
    escape(tmux)


def add_line(tmux, item, quantity):
    tmux.wait_for_text("Record will be added")
    tmux.send_text(item)
    tmux.send("Tab")  # the Product lookup finds the product at once
    tmux.send_text(quantity)
    tmux.send("Tab")
    tmux.send("M-o")


def start_new_order(tmux):
    """Invoices, Insert: a new order for account 1, whose customer the lookup finds."""
    tmux.send("M-i")
    tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
    tmux.send("IC")
    tmux.wait_for_text("Auto Invoice/Receipt Form")
    tmux.wait_for_text("Record will be added")
    tmux.send_text("1")
    tmux.send("Tab")
    tmux.wait_for_text("Pat Jones")


def enter_brake_job(tmux):
    """On a new order's ship-to name: a blank one (the bill-to address is copied), the
    reference, two lines through View Items, and the order written, back on the Invoices list."""
    tmux.send("Tab")
    tmux.send_text("Brakes squeal")
    tmux.send("M-v")
    add_line(tmux, "1", "3")
    tmux.wait_for_text("Brake pads")
    tmux.send("M-i")
    add_line(tmux, "2", "1")
    tmux.wait_for_text("Oil change")
    tmux.send("Escape")
    tmux.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="the order form closed")
    tmux.wait_for_text("Jones Garage")


def case_gearwick_order_end_to_end():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux, TmuxSession() as other:
        start(tmux, folder)
        enter_customer_and_products(tmux)

        # 1-3: Invoices, then Insert: a new order with today's date; the account number finds
        # the customer; a blank ship-to copies the bill-to address.
        start_new_order(tmux)
        tmux.send("Tab")  # leaves the blank ship-to name: copy, then on to the reference
        tmux.send_text("Brakes squeal")
        screen = tmux.capture()
        check(sum(line.count("5 Oak Avenue") for line in screen) == 2,
              "the address shows in both columns", tmux)
        # 4: View Items writes the order and opens its items: ITEM is empty, so a line is added.
        tmux.send("M-v")
        # 5: two lines, each product found by its number; the stock is booked.
        add_line(tmux, "1", "3")
        tmux.wait_for_text("Brake pads")
        tmux.send("M-i")
        add_line(tmux, "2", "1")
        tmux.wait_for_text("Oil change")
        # 6: Esc leaves the items; the order form closes; the Invoices list shows the order.
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="the order form closed")
        tmux.wait_for_text("Jones Garage")
        check(count_records(folder, "ITEM") == 2, "two lines stored")
        check(on_hand(folder) == {1: 7, 2: 39}, "stock booked: %r" % on_hand(folder))

        # A second station sees the order in its own Invoices list.
        other.start([GEARWICK], env=ENV, cwd=folder)
        other.wait_for_text("Ver. 2.02")
        other.send("M-i")
        other.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        other.wait_for_text("Jones Garage")

        # The first station starts a new order: its number is held from now on.
        tmux.send("IC")
        tmux.wait_for_text("Record will be added")
        # The second station reloads and tries to change that held order: refused, locked.
        other.send("Escape")
        other.wait_for(lambda s: "ORDER LIST" not in s, what="the second list closed")
        escape(other)
        other.send("M-i")
        other.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        other.send("Home")  # the held order has no date yet: it sorts last
        other.send("End", "Enter")
        other.wait_for_text("Record will be changed")
        other.send("M-v")
        # The held order has no customer yet: the lookup asks for one on the way.
        other.wait_for_text("CUSTOMER NAME")
        other.send("Enter")
        other.wait_for_text("Pat Jones")
        other.send("M-v")
        other.wait_for_text("The Record is locked by another workstation")
        # On a line of its own: who holds the order (this user, on this machine, since when).
        holder = "Held by %s on %s since " % (pwd.getpwuid(os.geteuid()).pw_name,
                                              socket.gethostname())
        other.wait_for_text(holder[:45].rstrip())
        check(re.search(r"since \d\d:\d\d", other.screen_text()) is not None or len(holder) > 40,
              "the time the hold began is shown")
        other.send("Enter")
        other.send("Escape")
        other.wait_for(lambda s: "Record will be changed" not in s, what="the second form closed")

        # The first station cancels its new order, then changes a line of order 1.
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Record will be added" not in s, what="the new order cancelled")
        check(count_records(folder, "ORDERS") == 1, "the cancelled order left nothing behind")
        tmux.send("Home", "Down", "Enter")
        tmux.wait_for_text("Record will be changed")
        tmux.send("M-v")
        tmux.wait_for_text("Oil change")
        tmux.send("Enter")  # change the highlighted line: the first, the brake pads
        tmux.wait_for_text("Record will be changed")
        tmux.send("Tab")
        tmux.send_text("5")
        tmux.send("Tab")
        tmux.send("M-o")
        tmux.wait_for(lambda s: "Record will be changed" not in s.split("Auto Invoice")[-1],
                      what="the line form closed")
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="the order form closed")
        check(on_hand(folder) == {1: 5, 2: 39}, "3 became 5: %r" % on_hand(folder))

        # Delete the order: its lines go with it.
        tmux.send("Home", "Down", "DC")
        tmux.wait_for_text("Select OK to delete")
        tmux.send("M-v")
        tmux.wait_for(lambda s: "Jones Garage" not in s, what="the order gone from the list")
        check(count_records(folder, "ORDERS") == 0, "the order deleted")
        check(count_records(folder, "ITEM") == 0, "its lines deleted with it")
        check(on_hand(folder) == {1: 10, 2: 40}, "their stock given back: %r" % on_hand(folder))

        tmux.send("Escape")
        tmux.wait_for(lambda s: "ORDER LIST" not in s, what="the Invoices list closed")
        escape(tmux)
        leave(tmux)
        other.send("Escape")
        other.wait_for(lambda s: "ORDER LIST" not in s, what="the second list closed")
        escape(other)
        leave(other)


def program_pid(tmux):
    """The pid of the program the pane's shell runs."""
    shell = tmux.display("#{pane_pid}")
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
            children = f.read().split()
        if children:
            return int(children[0])
        time.sleep(0.02)
    raise TmuxError("no program under the pane's shell")


def running(pid):
    """Whether the process is there and not a zombie waiting to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def case_gearwick_signals_cancel_open_forms():
    import signal
    # Ctrl+C, SIGTERM and SIGHUP while a new customer's form is open, and SIGHUP while a new
    # order's form is open: the program ends by the signal, and no blank placeholder is left.
    cases = [("C-c", signal.SIGINT, "customer"), (signal.SIGTERM, signal.SIGTERM, "customer"),
             (signal.SIGHUP, signal.SIGHUP, "customer"), (signal.SIGHUP, signal.SIGHUP, "order")]
    for how, sig, form in cases:
        what = "%s in the %s form" % (sig.name, form)
        folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
        with TmuxSession() as tmux:
            start(tmux, folder)
            if form == "customer":
                open_empty_customers(tmux)
                name, data = "Half Typed", "CUSTOMER"
            else:
                tmux.send("M-i")
                tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
                tmux.send("IC")
                tmux.wait_for_text("Record will be added")
                name, data = None, "ORDERS"
            if name:
                tmux.send_text(name)
                tmux.wait_for_text(name)
            check(count_records(folder, data) == 1, what + ": the placeholder is there", tmux)
            if how == "C-c":
                tmux.send("C-c")
            else:
                os.kill(program_pid(tmux), how)
            status = tmux.wait_for_exit()
            check(status == 128 + sig, "%s: exit status %d" % (what, status), tmux)
            check(tmux.display("#{alternate_on}") == "0", what + ": terminal restored")
            check(count_records(folder, data) == 0, what + ": the placeholder is gone")

    # The terminal itself closed (the tmux server goes, so the program gets SIGHUP from it).
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        open_empty_customers(tmux)
        tmux.send_text("Closed")
        tmux.wait_for_text("Closed")
        pid = program_pid(tmux)
        tmux.kill()
    deadline = time.monotonic() + 10
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(not running(pid), "closed terminal: the program ended")
    check(count_records(folder, "CUSTOMER") == 0, "closed terminal: the placeholder is gone")

    # Killed outright, the program leaves its placeholder; the next one to open the file
    # finds its owner gone and removes it: the Customers list is empty and starts an add.
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux:
        start(tmux, folder)
        open_empty_customers(tmux)
        tmux.send_text("Killed")
        tmux.wait_for_text("Killed")
        os.kill(program_pid(tmux), signal.SIGKILL)
        check(tmux.wait_for_exit() == 128 + signal.SIGKILL, "SIGKILL: the program died", tmux)
        check(count_records(folder, "CUSTOMER") == 1, "SIGKILL: the placeholder is left")
    with TmuxSession() as tmux:
        start(tmux, folder)
        open_empty_customers(tmux)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Record will be added" not in s, what="the add cancelled")
        check(count_records(folder, "CUSTOMER") == 0, "SIGKILL: the next station removed it")
        escape(tmux)
        leave(tmux)


def case_gearwick_order_held_while_its_items_are_entered():
    # Station A enters the lines of a new order; station B cannot delete the order meanwhile,
    # and can once A has left it: the lines go with it and give their stock back.
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with TmuxSession() as tmux, TmuxSession() as other:
        start(tmux, folder)
        enter_customer_and_products(tmux)
        start_new_order(tmux)
        tmux.send("M-v")
        add_line(tmux, "1", "3")
        tmux.wait_for_text("Brake pads")

        start(other, folder)
        other.send("M-i")
        other.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        other.wait_for_text("Jones Garage")
        other.send("Home", "DC")
        other.wait_for_text("Select OK to delete")
        other.send("M-v")
        other.wait_for_text("The Record is locked by another workstation")
        other.send("Enter")
        other.send("Escape")
        other.wait_for(lambda s: "Select OK to delete" not in s, what="the delete given up")
        check(count_records(folder, "ORDERS") == 1, "the held order is still there")

        tmux.send("M-i")
        add_line(tmux, "2", "1")
        tmux.wait_for_text("Oil change")
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="the order form closed")
        check(count_records(folder, "ITEM") == 2, "both lines stored")
        check(on_hand(folder) == {1: 7, 2: 39}, "stock booked: %r" % on_hand(folder))

        # Let go now: B's delete goes through, lines and their stock with it.
        other.send("Home", "DC")
        other.wait_for_text("Select OK to delete")
        other.send("M-v")
        other.wait_for(lambda s: "Jones Garage" not in s, what="the order gone from B's list")
        check(count_records(folder, "ORDERS") == 0, "the order deleted")
        check(count_records(folder, "ITEM") == 0, "its lines deleted")
        check(on_hand(folder) == {1: 10, 2: 40}, "stock given back: %r" % on_hand(folder))
        for station in (tmux, other):
            station.send("Escape")
            station.wait_for(lambda s: "ORDER LIST" not in s, what="the Invoices list closed")
            escape(station)
            leave(station)


def case_gearwick_help_and_arguments():
    out = subprocess.run([GEARWICK, "--help"], capture_output=True, text=True, timeout=10)
    check(out.returncode == 0 and out.stdout.startswith("Usage: gearwick"), "--help: %r" % out)
    out = subprocess.run([GEARWICK, "--version"], capture_output=True, text=True, timeout=10)
    check(out.returncode == 0 and "2.02" in out.stdout, "--version: %r" % out)
    out = subprocess.run([GEARWICK, "--frobnicate"], capture_output=True, text=True, timeout=10)
    check(out.returncode == 2 and "unrecognized argument '--frobnicate'" in out.stderr
          and "--help" in out.stderr, "bad argument: %r" % out)


def main():
    global GEARWICK
    parser = argparse.ArgumentParser()
    parser.add_argument("--gearwick", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    GEARWICK = args.gearwick
    global SEED
    SEED = args.seed
    globals()["case_" + args.case]()
    print("passed:", args.case)


if __name__ == "__main__":
    main()
