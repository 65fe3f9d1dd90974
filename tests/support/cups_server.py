#!/usr/bin/env python3
"""A private CUPS server for tests, on a folder and socket of its own.

    cups_server.py start DIR [OWNER]
                                starts cupsd on DIR/run/cups.sock with two queues, prints
                                CUPS_SERVER=DIR/run/cups.sock when they accept jobs; when
                                the process OWNER (a pid) ends without stopping it, the server
                                stops by itself and DIR is removed
    cups_server.py stop DIR     stops the server and the listener it started

Queues:
    RAWQ    raw, to a socket listener of this helper; each job's bytes land in DIR/out/raw-N.bin
            (N from 1, written whole once the job's connection closes)
    TEXTQ   text, through the PDF printer driver to the file DIR/out/textq.ps (PostScript,
            one %%Page: line per sheet); the file is rewritten by each job
    DRIVERQ a printer with a driver as a shop has one: Letter, A4 and Legal paper with 14 points
            it cannot print at each edge (Letter by default; lpadmin -p DRIVERQ -o
            media-default=iso_a4_210x297mm changes it); CUPS's text filter makes the pages,
            which land as the PDF DIR/out/driverq.pdf, rewritten by each job (pdf_text.py
            reads its text)

The server never touches the machine's own CUPS: clients reach it only through CUPS_SERVER.
Exit status 2 with a message when cupsd or the PDF driver is not installed.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import time

CUPSD = "/usr/sbin/cupsd"
PPD = "lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd"
PPD_FILE = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"


# The driver of DRIVERQ: the pages as CUPS's filters make them from text, kept as PDF.
DRIVER_PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "GWTEST.PPD"
*Manufacturer: "Gearwick"
*Product: "(Gearwick test printer)"
*ModelName: "Gearwick test printer"
*ShortNickName: "Gearwick test printer"
*NickName: "Gearwick test printer, pages as PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter2: "application/pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "14 14 598 778"
*ImageableArea A4/A4: "14 14 581 828"
*ImageableArea Legal/US Legal: "14 14 598 994"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/US Legal: "612 1008"
"""


def paths(root):
    root = os.path.abspath(root)
    return {
        "root": root,
        "run": os.path.join(root, "run"),
        "sock": os.path.join(root, "run", "cups.sock"),
        "out": os.path.join(root, "out"),
        "logs": os.path.join(root, "log"),
        "pids": os.path.join(root, "pids"),
    }


def write_config(p):
    for d in ("run", "out", "logs", "pids"):
        os.makedirs(p[d], exist_ok=True)
    for d in ("spool", "cache", "state", "tmp", "ppd"):
        os.makedirs(os.path.join(p["root"], d), exist_ok=True)
    # cupsd runs its filters as lp: let them reach the folder, its temporary files and the
    # output folder.
    os.chmod(p["root"], 0o755)
    for d in (p["out"], os.path.join(p["root"], "tmp")):
        os.chmod(d, 0o1777)
    logs = p["logs"]
    with open(os.path.join(p["root"], "cupsd.conf"), "w") as f:
        f.write(f"""Listen {p['sock']}
LogLevel warn
ErrorLog {logs}/error_log
AccessLog {logs}/access_log
PageLog {logs}/page_log
Browsing Off
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Location /admin>
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""")
    with open(os.path.join(p["root"], "cups-files.conf"), "w") as f:
        f.write(f"""FileDevice Yes
ServerRoot {p['root']}
RequestRoot {p['root']}/spool
CacheDir {p['root']}/cache
StateDir {p['root']}/state
TempDir {p['root']}/tmp
ErrorLog {logs}/error_log
AccessLog {logs}/access_log
PageLog {logs}/page_log
""")


def owner_gone(owner):
    if owner <= 0:
        return False
    try:
        os.kill(owner, 0)
        return False
    except ProcessLookupError:
        return True
    except PermissionError:
        return False


def listener(p, sock, owner):
    """Child process: accepts connections and stores each job's bytes; watches the owner."""
    n = 0
    sock.settimeout(1.0)
    while True:
        try:
            conn, _ = sock.accept()
        except socket.timeout:
            if owner_gone(owner):
                stop_daemon(p)
                shutil.rmtree(p["root"], ignore_errors=True)
                return
            continue
        conn.settimeout(None)
        n += 1
        chunks = []
        while True:
            b = conn.recv(65536)
            if not b:
                break
            chunks.append(b)
        conn.close()
        tmp = os.path.join(p["out"], f".raw-{n}.part")
        with open(tmp, "wb") as f:
            f.write(b"".join(chunks))
        os.rename(tmp, os.path.join(p["out"], f"raw-{n}.bin"))


def run(args, env):
    r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed: {r.stdout.strip()}")


def start(root, owner=0):
    if not os.access(CUPSD, os.X_OK):
        print(f"cupsd not found at {CUPSD}: install cups-daemon (scripts/deps.sh does)",
              file=sys.stderr)
        return 2
    if not os.path.exists(PPD_FILE):
        print(f"the PDF printer driver is missing ({PPD_FILE}): install printer-driver-cups-pdf",
              file=sys.stderr)
        return 2
    p = paths(root)
    write_config(p)

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    port = sock.getsockname()[1]
    pid = os.fork()
    if pid == 0:
        # Let go of the caller's pipes, or a caller reading our output would wait for the
        # listener to end.
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.setsid()
        try:
            listener(p, sock, owner)
        finally:
            os._exit(0)
    sock.close()
    with open(os.path.join(p["pids"], "listener"), "w") as f:
        f.write(str(pid))

    daemon = subprocess.Popen(
        [CUPSD, "-f", "-c", os.path.join(p["root"], "cupsd.conf"), "-s",
         os.path.join(p["root"], "cups-files.conf")],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    with open(os.path.join(p["pids"], "cupsd"), "w") as f:
        f.write(str(daemon.pid))

    env = dict(os.environ, CUPS_SERVER=p["sock"])
    deadline = time.time() + 60
    while True:
        if daemon.poll() is not None:
            stop(root)
            raise SystemExit(f"cupsd ended at start; see {p['logs']}/error_log")
        if os.path.exists(p["sock"]):
            r = subprocess.run(["lpstat", "-r"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
            if "is running" in r.stdout and "not" not in r.stdout:
                break
        if time.time() > deadline:
            stop(root)
            raise SystemExit("cupsd did not start within 60 seconds")
        time.sleep(0.05)

    run(["lpadmin", "-p", "RAWQ", "-E", "-v", f"socket://127.0.0.1:{port}", "-m", "raw"], env)
    run(["lpadmin", "-p", "TEXTQ", "-E", "-v", f"file://{p['out']}/textq.ps", "-m", PPD], env)
    driver = os.path.join(p["root"], "driverq.ppd")
    with open(driver, "w") as f:
        f.write(DRIVER_PPD)
    run(["lpadmin", "-p", "DRIVERQ", "-E", "-v", f"file://{p['out']}/driverq.pdf", "-P", driver],
        env)
    print(f"CUPS_SERVER={p['sock']}")
    return 0


def stop_daemon(p, names=("cupsd",)):
    for name in names:
        f = os.path.join(p["pids"], name)
        try:
            with open(f) as fh:
                pid = int(fh.read().strip())
        except (OSError, ValueError):
            continue
        try:
            os.kill(pid, signal.SIGTERM)
            for _ in range(80):
                os.kill(pid, 0)
                time.sleep(0.025)
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        try:
            os.remove(f)
        except OSError:
            pass


def stop(root):
    stop_daemon(paths(root), ("cupsd", "listener"))
    return 0


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("start", "stop"):
        print(__doc__, file=sys.stderr)
        return 64
    if sys.argv[1] == "stop":
        return stop(sys.argv[2])
    return start(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 0)


if __name__ == "__main__":
    sys.exit(main())
