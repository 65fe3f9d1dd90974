"""End-to-end tests of the reports as a new user meets them: the real binary in tmux, on a fresh
folder of seeded customers, with LPT1 a raw queue of a private CUPS server.

    reports_test.py --gearwick PATH --seed PATH --cups-helper PATH CASE
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_driver import TmuxSession, wait_until  # noqa: E402
import gearwick_test  # noqa: E402  (how a new user enters customers, products and orders)

ARGS = None
ENV = gearwick_test.ENV
check = gearwick_test.check


class PrivateCups:
    """The tests' own CUPS server (tests/support/cups_server.py), stopped on leaving."""

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="gw-e2e-cups-")
        out = subprocess.run([sys.executable, ARGS.cups_helper, "start", self.root],
                             capture_output=True, text=True, timeout=120)
        line = [l for l in out.stdout.splitlines() if l.startswith("CUPS_SERVER=")]
        check(out.returncode == 0 and line, "the private CUPS server started: " + out.stdout +
              out.stderr)
        self.server = line[0].split("=", 1)[1]
        return self

    def __exit__(self, *exc):
        subprocess.run([sys.executable, ARGS.cups_helper, "stop", self.root],
                       capture_output=True, timeout=60)

    def raw_job(self, n, timeout=30):
        path = os.path.join(self.root, "out", "raw-%d.bin" % n)
        until = time.time() + timeout
        while not os.path.exists(path):
            check(time.time() < until, "raw job %d arrived" % n)
            time.sleep(0.1)
        with open(path, "rb") as f:
            return f.read()


def spool_files(folder):
    return glob.glob(os.path.join(folder, "RPT*.$$$"))


def case_reports_customer_list_previewed_and_printed():
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    subprocess.run([ARGS.seed, "customers", "40"], cwd=folder, check=True, timeout=30)
    with PrivateCups() as cups, TmuxSession() as tmux:
        env = dict(ENV, CUPS_SERVER=cups.server, GEARWICK_LPT1="RAWQ")
        tmux.start([ARGS.gearwick], env=env, cwd=folder)
        tmux.wait_for_text("Ver. 2.02")

        # Reports, Customer List; SCREEN in the destination dialog, then Ok.
        tmux.send("M-r")
        tmux.wait_for_text("Customer List")
        tmux.send("Enter")
        tmux.wait_for_text("Destination:")
        for _ in range(10):
            tmux.send("Right")
        tmux.send("Enter")
        tmux.wait_for_text("Viewing: RPT00001.$$$")
        check(len(spool_files(folder)) == 1, "the spool file exists while it is shown", tmux)
        screen = tmux.screen_text()
        check("Customer List" in screen and "Customer 1 " in screen,
              "the preview shows the list's first page", tmux)

        # Scrolling down shows the later pages, each below a page rule.
        for _ in range(6):
            tmux.send("PageDown")
        tmux.wait_for_text("Customer 21")

        # Print, LPT1, Enter: the whole list goes to the queue.
        tmux.send("M-p")
        tmux.wait_for_text("Print to:")
        tmux.send("Right", "Enter")
        job = cups.raw_job(1)
        check(b"Customer List" in job and b"Customer 40" in job and job.count(b"\x0c") >= 2,
              "the queue got every page of the list", tmux)
        tmux.wait_for_text("Viewing: RPT00001.$$$")

        # Leaving the preview deletes the spool file.
        tmux.send("M-x")
        tmux.wait_for(lambda s: "Viewing:" not in s, what="the preview closed")
        wait_until(lambda: spool_files(folder) == [], "the spool file to go")
        tmux.send("M-x")
        tmux.wait_for_text("About")
        tmux.send("Enter")
        status = tmux.wait_for_exit()
        check(status == 0, "exit code 0, got %d" % status, tmux)


def case_reports_single_invoice_from_an_empty_folder():
    """The typical request from an empty folder: a customer, two products and an order of two
    lines entered through the forms, then Reports, Invoices, Single Invoice, the order picked,
    LPT1: the raw queue gets the invoice's bytes."""
    folder = tempfile.mkdtemp(prefix="gw-e2e-data-")
    with PrivateCups() as cups, TmuxSession() as tmux:
        env = dict(ENV, CUPS_SERVER=cups.server, GEARWICK_LPT1="RAWQ")
        tmux.start([ARGS.gearwick], env=env, cwd=folder)
        tmux.wait_for_text("Ver. 2.02")
        gearwick_test.enter_customer_and_products(tmux)
        gearwick_test.start_new_order(tmux)
        gearwick_test.enter_brake_job(tmux)
        tmux.send("Escape")
        tmux.wait_for(lambda s: "ORDER LIST" not in s, what="the Invoices list closed")

        # Reports, Invoices, Single Invoice: the picker lists the order.
        tmux.send("M-r")
        tmux.wait_for_text("Customer List")
        tmux.send("Down", "Down", "Right")
        tmux.wait_for_text("Single Invoice")
        tmux.send("Down", "Enter")
        tmux.wait_for_text("SELECT AN ORDER TO PRINT")
        tmux.wait_for_text("Jones Garage")
        # Select; LPT1 in the destination dialog, Ok.
        tmux.send("Enter")
        tmux.wait_for_text("Destination:")
        tmux.send("Right", "Enter")
        job = cups.raw_job(1)
        tmux.wait_for(lambda s: "SELECT AN ORDER TO PRINT" not in s and "Destination:" not in s,
                      what="back at the menu")

        text = job.decode("cp437")
        check(job.count(b"\x0c") == 1 and job.endswith(b"\x0c"), "one page, ended by a form feed")
        check(b"\r\n" in job and b"\n" not in job.replace(b"\r\n", b""), "CR LF line ends")
        check("Customer Account Number:      1" in text, "the account number", tmux)
        check("Jones Garage" in text and "5 Oak Avenue" in text, "bill-to and ship-to", tmux)
        check("Order Number:     1" in text, "the order number", tmux)
        # 3 x 45.50 and 1 x 19.95; labour 30.00 + 15.00; tax 3 x 2.28 + 1.00.
        for line in ("    3       1Brake pads              $45.50     30.00       $0.00       $136.50",
                     "    1       2Oil change              $19.95     15.00       $0.00        $19.95",
                     " " * 52 + "Grand Total :       $209.29"):
            check(line in text, "printed: " + line + "\n" + text)
        tax_row = " " * 57 + "Tax%" + " " * 14 + "7.84\r" + " " * 64 + "\u2500" * 16 + "\r\n"
        check(tax_row in text, "the tax row is overprinted with its rule:\n" + text)
        check(b"\xdf" * 79 in job and b"\xdc" * 79 in job, "the rules in code page 437")
        check("ADDITIONAL INFORMATION" in text, "the closing band")
        check(not spool_files(folder), "no spool file")

        tmux.send("M-x")
        tmux.wait_for_text("About")
        tmux.send("Enter")
        status = tmux.wait_for_exit()
        check(status == 0, "exit code 0, got %d" % status, tmux)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--gearwick", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--cups-helper", required=True)
    parser.add_argument("case")
    ARGS = parser.parse_args()
    globals()["case_" + ARGS.case]()
    print("passed:", ARGS.case)


if __name__ == "__main__":
    main()
