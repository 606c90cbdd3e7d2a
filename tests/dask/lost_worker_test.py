"""A worker of a 4-worker LocalCluster killed while its range runs: the
range's quarnel dies with it, the range is run again elsewhere, and the
joined output is the bytes of one whole run, with nothing left beside it.

The range caught is stopped (SIGSTOP) before its worker is killed, so that
it cannot finish by itself: only its dying with the worker frees its part
for the attempt that follows."""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from dask_test import COUNT, run, same

# 1000 packed numbers of 2 bytes: a range of 24 MB takes a while to build.
COPYBOOK = b"       01 R.\n           05 N PIC S9(3) COMP-3 OCCURS 1000.\n"


def packed_file(path, size):
    """Records of 1000 packed S9(3) numbers, digits and sign drawn at random."""
    rng = random.Random(7)

    def record():
        out = bytearray()
        for _ in range(1000):
            sign = rng.choice(b"\x0c\x0d\x0f")
            out += bytes([rng.randrange(10) << 4 | rng.randrange(10), rng.randrange(10) << 4 | sign])
        return bytes(out)

    pool = [record() for _ in range(50)]
    with open(path, "wb") as f:
        for _ in range(size // 2000):
            f.write(rng.choice(pool))


def process(pid):
    """The program, parent and start time of a process, or None once it is
    gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv0 = f.read().split(b"\0")[0]
    except OSError:
        return None
    fields = stat[stat.rindex(b")") + 2:].split()
    if fields[0] in (b"Z", b"X"):
        return None
    return argv0, int(fields[1]), int(fields[19]), fields[0]


def ranges_of(quarnel, workers):
    """The runs of quarnel now under a worker, with the worker's process id."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        seen = process(int(name))
        if not seen or seen[0] != os.fsencode(quarnel):
            continue
        up = seen[1]
        for _ in range(4):
            if up in workers:
                found.append((int(name), seen[2], up))
                break
            above = process(up)
            if not above:
                break
            up = above[1]
    return found


def stopped(pid, began):
    """Whether the process stopped, a signal being sent, not taken at once;
    False once it ended."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        seen = process(pid)
        if not seen or seen[2] != began:
            return False
        if seen[3] == b"T":
            return True
        time.sleep(0.001)
    sys.exit(f"process {pid} does not stop")


def catch_a_range(quarnel, workers, example):
    """Stop one range's run while it works, and kill its worker."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and example.poll() is None:
        for pid, began, worker in ranges_of(quarnel, workers):
            os.kill(pid, signal.SIGSTOP)
            if stopped(pid, began):
                os.kill(worker, signal.SIGKILL)
                return pid, began
        time.sleep(0.002)
    sys.exit("no range was caught while it ran")


def gone(pid, began, within):
    """Whether the process is gone, or goes within so many seconds."""
    deadline = time.monotonic() + within
    while True:
        seen = process(pid)
        if not seen or seen[2] != began:
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def main():
    quarnel, example = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    os.chdir(work)
    caught = None
    try:
        packed_file("in.dat", 72 << 20)
        with open("n.cpy", "wb") as f:
            f.write(COPYBOOK)
        with open("job.ctl", "wb") as f:
            f.write(b"in.dat\nwhole.out\n")
        switches = ["--copybook", os.path.join(work, "n.cpy"), "--csv", "--jobs", "1"]
        whole = run([quarnel, "job.ctl", "-s", *switches])
        records = int(COUNT.search(whole.stdout).group(1))
        with open("job.ctl", "wb") as f:
            f.write(b"in.dat\njoined.out\n")

        from distributed import Client, LocalCluster
        with LocalCluster(n_workers=4, threads_per_worker=1, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            workers = set(client.run(os.getpid).values())
            # Three ranges on four workers: the attempt after the kill starts
            # at once, while the lost one would still hold its part.
            ran = subprocess.Popen([sys.executable, example, "--quarnel", quarnel, "--scheduler",
                                    cluster.scheduler_address, "--chunk", "24M", "job.ctl", "--", *switches],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            caught = catch_a_range(quarnel, workers, ran)
            try:
                out, err = ran.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                ran.kill()
                out, err = ran.communicate()
                sys.exit(f"the job did not end: {err.decode(errors='replace')}")
        told = re.search(rb"(\d+) ranges, (\d+) records", err)
        if ran.returncode != 0 or not told or int(told.group(2)) != records or int(told.group(1)) != 3:
            sys.exit(f"the job ended with {ran.returncode}, for 3 ranges and {records} records:\n"
                     f"{out.decode(errors='replace')}{err.decode(errors='replace')}")
        if not gone(*caught, 10):
            sys.exit(f"the range of the killed worker still runs (process {caught[0]})")
        caught = None
        same("joined.out", "whole.out", "a worker killed")
        left = sorted(set(os.listdir(".")) - {"in.dat", "n.cpy", "job.ctl", "whole.out", "joined.out"})
        if left:
            sys.exit(f"left beside the output: {left}")
        print(f"a worker killed mid-range: {told.group(0).decode()}, the whole run's bytes")
    finally:
        if caught and not gone(*caught, 0):
            os.kill(caught[0], signal.SIGKILL)
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
