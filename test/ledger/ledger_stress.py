#!/usr/bin/env python3
"""Three stations on one ledger, each serving several devices at once, with stations and
devices killed (SIGKILL) at random moments. After each round the stations that were killed
start once more (as an operator would restart them), and then:
  - no code is on two devices;
  - every code in ok is in exactly one device's factory block;
  - every device that showed success holds a code that is ok or unknown;
  - no code a device holds is free or ng.
Fast fake devices for the bulk; the last round uses real dgsim devices.
  ledger_stress.py DGLINK FAKEDEV DGSIM WORK sqlite|postgres ROUNDS SEED
PostgreSQL: the server is in DGLINK_TEST_PG (test/pclink/with_postgres.sh)."""
import collections
import csv
import io
import os
import random
import shutil
import subprocess
import sys
import time

DGLINK, FAKEDEV, DGSIM, WORK, BACKEND, ROUNDS, SEED = sys.argv[1:8]
ROUNDS, SEED = int(ROUNDS), int(SEED)
STATIONS = 3
DEVICE_SCRIPT = """wait-text "3.F/A TEST"
key 3
wait-text "F/A TEST"
key R
key ENTER
wait-text "SERIAL CODE UPDATE SUCCESSFULL!" 60
wait-text "F/A TEST" 30
"""


LIVE = []  # every process started, killed when the test fails so none outlives it


def spawn(args, out):
    proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
    LIVE.append(proc)
    return proc


def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    for proc in LIVE:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    sys.exit(1)


class Round:
    def __init__(self, number, ledger, rng, real):
        self.number, self.ledger, self.rng, self.real = number, ledger, rng, real
        self.dir = os.path.join(WORK, "round%d" % number)
        os.makedirs(self.dir)
        self.ports = 2 if real else 3
        self.stations = {}  # name -> Popen
        self.devices = {}  # socket -> (Popen, folder)
        self.folders = []
        self.born = 0
        self.kills = collections.Counter()

    def socket(self, station, port):
        return os.path.join(self.dir, "s%d-%d.sock" % (station, port))

    def start_station(self, s):
        args = [DGLINK, "--serials", os.path.join(WORK, "codes.txt"), "--ledger", self.ledger,
                "--station", "st%d" % s, "--wait", "0", "--timeout", "15" if self.real else "3"]
        for p in range(self.ports):
            args += ["--socket", self.socket(s, p)]
        out = open(os.path.join(self.dir, "st%d.out" % s), "a")
        self.stations[s] = spawn(args, out)

    def start_device(self, sock):
        self.born += 1
        folder = os.path.join(self.dir, "dev%d" % self.born)
        os.makedirs(folder)
        out = open(folder + ".out", "w")
        if self.real:
            script = folder + ".dgs"
            with open(script, "w") as f:
                f.write(DEVICE_SCRIPT)
            args = [DGSIM, "--fresh", "--state", folder, "--script", script,
                    "--set", "usb.pc=" + sock]
        else:
            args = [FAKEDEV, sock, folder]
        self.devices[sock] = (spawn(args, out), folder)
        self.folders.append(folder)

    def run(self, seconds, kill_every):
        for s in range(STATIONS):
            self.start_station(s)
        for s in range(STATIONS):
            for p in range(self.ports):
                self.start_device(self.socket(s, p))
        end = time.monotonic() + seconds
        next_kill = time.monotonic() + self.rng.uniform(0.5, 2) * kill_every
        while time.monotonic() < end:
            time.sleep(0.05)
            for sock, (proc, _) in list(self.devices.items()):
                if proc.poll() is not None:
                    self.start_device(sock)
            for s, proc in list(self.stations.items()):
                if proc.poll() is not None and proc.returncode not in (0, -9):
                    fail("station st%d exited %d: %s" % (s, proc.returncode,
                         open(os.path.join(self.dir, "st%d.out" % s)).read()))
            if time.monotonic() >= next_kill:
                next_kill += self.rng.uniform(0.5, 1.5) * kill_every
                if self.rng.random() < 0.3:
                    s = self.rng.randrange(STATIONS)
                    self.stations[s].kill()
                    self.stations[s].wait()
                    self.kills["station"] += 1
                    self.start_station(s)
                else:
                    sock = self.rng.choice(list(self.devices))
                    self.devices[sock][0].kill()
                    self.devices[sock][0].wait()
                    self.kills["device"] += 1
        # The round ends with every process killed where it stands.
        for proc in list(self.stations.values()) + [p for p, _ in self.devices.values()]:
            proc.kill()
            proc.wait()
        self.kills["at the end"] += len(self.stations) + len(self.devices)
        # Each station starts once more: what its ended processes sent becomes unknown.
        for s in range(STATIONS):
            r = subprocess.run([DGLINK, "--serials", os.path.join(WORK, "codes.txt"),
                                "--ledger", self.ledger, "--station", "st%d" % s,
                                "--socket", os.path.join(self.dir, "none.sock"),
                                "--wait", "0.2"], capture_output=True, text=True, timeout=60)
            if r.returncode not in (0, 3):
                fail("restarted station st%d exited %d: %s" % (s, r.returncode, r.stderr))


def held(folder, real):
    """The code in a device's factory block, and whether it showed success."""
    if real:
        path = os.path.join(folder, "tad.bin")
        if not os.path.exists(path):
            return None, False
        field = open(path, "rb").read()[206:222]
        if field[0] == 0xFF:
            return None, False
        code = field.split(b"\0")[0].decode()
        return code, True  # the block is written before the success screen
    path = os.path.join(folder, "tad")
    code = open(path).read() if os.path.exists(path) else None
    return code, os.path.exists(os.path.join(folder, "shown"))


def ledger_states(ledger):
    r = subprocess.run([DGLINK, "ledger", "export", "--ledger", ledger, "--csv", "-"],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail("export: " + r.stderr)
    return {row["code"]: row["answer"] for row in csv.DictReader(io.StringIO(r.stdout))}


def check(all_folders, ledger):
    states = ledger_states(ledger)
    holders = collections.defaultdict(list)
    shown = []
    for folder, real in all_folders:
        code, success = held(folder, real)
        if code is not None:
            holders[code].append(folder)
        if success:
            shown.append((folder, code))
    for code, folders in holders.items():
        if len(folders) > 1:
            fail("%s is on %d devices: %s" % (code, len(folders), folders))
        if states.get(code) not in ("OK", "UNKNOWN"):
            fail("%s is on %s but %s in the ledger" % (code, folders[0], states.get(code)))
    for code, state in states.items():
        if state == "OK" and len(holders.get(code, [])) != 1:
            fail("%s is ok but on %d devices" % (code, len(holders.get(code, []))))
        if state == "SENT":
            fail("%s is still sent after every station restarted" % code)
    for folder, code in shown:
        if code is None or states.get(code) not in ("OK", "UNKNOWN"):
            fail("%s showed success and holds %r (%s)" % (folder, code, states.get(code)))
    return collections.Counter(states.values())


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    with open(os.path.join(WORK, "codes.txt"), "w") as f:
        f.writelines("K-%04d\n" % i for i in range(2000))
    ledger = os.environ.get("DGLINK_TEST_PG") if BACKEND == "postgres" else \
        os.path.join(WORK, "ledger.db")
    if not ledger:
        fail("no PostgreSQL server (DGLINK_TEST_PG)")
    rng = random.Random(SEED)
    all_folders = []
    for n in range(ROUNDS):
        real = n == ROUNDS - 1
        r = Round(n, ledger, rng, real)
        r.run(12 if real else 3, 1.5 if real else 0.25)
        all_folders += [(f, real) for f in r.folders]
        counts = check(all_folders, ledger)
        print("round %d (%s devices): %d devices, kills %s; ledger %s" % (
            n, "dgsim" if real else "fake", r.born, dict(r.kills), dict(counts)), flush=True)
    print("ledger_stress %s: passed" % BACKEND)


main()
