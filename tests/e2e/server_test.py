"""End-to-end test of two stations on the shop's files on a PostgreSQL server: the real binary
in tmux with GEARWICK_DATABASE pointing at the tests' server, as a new user would run it.

    server_test.py --gearwick PATH --seed PATH CASE   (GEARWICK_TEST_SERVER names the server)
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gearwick_test as gt  # noqa: E402
from tmux_driver import TmuxSession  # noqa: E402

check = gt.check


def server_connection():
    folder = os.environ.get("GEARWICK_TEST_SERVER", "")
    path = os.path.join(folder, "connection")
    check(folder and os.path.exists(path), "no test server: GEARWICK_TEST_SERVER=%r" % folder)
    with open(path) as f:
        return f.read().strip()


def query(connection, sql):
    """One value, read with psql, as the shop's administrator could."""
    out = subprocess.run(["psql", "-X", "-At", "-d", connection, "-c", sql],
                         capture_output=True, text=True, timeout=20)
    check(out.returncode == 0, "psql: %s" % out.stderr)
    return out.stdout.strip()


def case_server_two_stations_order():
    connection = server_connection()
    schema = "e2e_%d" % os.getpid()
    env = dict(gt.ENV, GEARWICK_DATABASE=connection, GEARWICK_SCHEMA=schema)
    # Each station in a folder of its own: on the server, no folder is shared.
    here, there = tempfile.mkdtemp(prefix="gw-e2e-a-"), tempfile.mkdtemp(prefix="gw-e2e-b-")
    with TmuxSession() as tmux, TmuxSession() as other:
        tmux.start([gt.GEARWICK], env=env, cwd=here)
        tmux.wait_for_text("Ver. 2.02")
        tmux.wait_for_text("Invoices")
        gt.enter_customer_and_products(tmux)

        # An order with two lines.
        tmux.send("M-i")
        tmux.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        tmux.send("IC")
        tmux.wait_for_text("Record will be added")
        tmux.send_text("1")
        tmux.send("Tab")
        tmux.wait_for_text("Pat Jones")
        gt.enter_brake_job(tmux)
        check(query(connection, "SELECT count(*) FROM %s.item" % schema) == "2", "two lines stored")
        check(query(connection, "SELECT reference FROM %s.orders_fields" % schema)
              == "Brakes squeal", "the order readable in its view")
        check(not any(n.endswith(".gwd") for n in os.listdir(here)), "no files in the folder")

        # The second station sees the order in its Invoices list.
        other.start([gt.GEARWICK], env=env, cwd=there)
        other.wait_for_text("Ver. 2.02")
        other.send("M-i")
        other.wait_for_text("ORDER LIST BY MOST RECENT DATE")
        other.wait_for_text("Jones Garage")

        # The first station changes the order, which holds it; the second is refused.
        tmux.send("Home", "Enter")
        tmux.wait_for_text("Record will be changed")
        tmux.send("M-v")
        tmux.wait_for_text("Oil change")
        other.send("Home", "Enter")
        other.wait_for_text("Record will be changed")
        other.send("M-v")
        other.wait_for_text("The Record is locked by another workstation")
        other.send("Enter")
        other.send("Escape")
        other.wait_for(lambda s: "Record will be changed" not in s, what="the second form closed")

        # Once the first lets it go, the second may change it.
        tmux.send("Escape")
        tmux.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="the order form closed")
        other.send("Home", "Enter")
        other.wait_for_text("Record will be changed")
        other.send("M-v")
        other.wait_for_text("Oil change")
        other.send("Escape")
        other.wait_for(lambda s: "Auto Invoice/Receipt Form" not in s, what="its form closed")

        for station in (tmux, other):
            station.send("Escape")
            station.wait_for(lambda s: "ORDER LIST" not in s, what="the Invoices list closed")
            gt.escape(station)
            gt.leave(station)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gearwick", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    gt.GEARWICK, gt.SEED = args.gearwick, args.seed
    globals()["case_" + args.case]()
    print("passed:", args.case)


if __name__ == "__main__":
    main()
