"""The Dask example against one whole run, byte for byte: a file of over
100 MB of CR LF lines with awkward bytes, cut into ranges of sizes that
fall anywhere in a line, in three forms, on a LocalCluster of 4 workers
that the example starts itself or that it is given, and with the parts
left for the caller to join."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

COUNT = re.compile(rb"# of Input record\(s\) +---> +(\d+)")


def awkward_file(path, at_least):
    """Lines from a pool of awkward ones: quotes, commas, blanks, tabs, NUL,
    0xFF and UTF-8, a lone CR inside, lines of blanks, empty lines, LF alone
    now and then, one line of 3 MB; a Ctrl-Z at the end, as DOS wrote it."""
    rng = random.Random(20)
    alphabet = b'ABCDEFGHIJ0123456789 \t",;\x00\xff\xc3\xa9'
    pool = []
    for _ in range(4000):
        line = bytes(rng.choice(alphabet) for _ in range(rng.choice((0, 1, 20, 60, 99, 140))))
        if rng.random() < 0.05:
            line = line[:10] + b"\r" + line[10:]
        pool.append(line + (b"\n" if rng.random() < 0.03 else b"\r\n"))
    pool += [b"\r\n", b"     \r\n"]
    with open(path, "wb") as f:
        written = 0
        while written < at_least:
            block = b"".join(rng.choices(pool, k=100000))
            if written == 0:
                block += b"L" * (3 << 20) + b"\r\n"
            f.write(block)
            written += len(block)
        f.write(b"\x1a")


def run(args, **kw):
    ran = subprocess.run(args, capture_output=True, **kw)
    if ran.returncode != 0:
        sys.exit(f"{args} failed with {ran.returncode}:\n{ran.stdout.decode(errors='replace')}"
                 f"{ran.stderr.decode(errors='replace')}")
    return ran


def same(a, b, what):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        at = 0
        while True:
            x, y = fa.read(1 << 22), fb.read(1 << 22)
            if x != y:
                n = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
                sys.exit(f"{what}: the joined output differs from the whole run at byte {at + n}")
            if not x:
                return
            at += len(x)


def refusals(quarnel, example):
    """What the script gives each run itself is refused among the switches,
    with a message, before anything is written."""
    with open("job.ctl", "wb") as f:
        f.write(b"in.txt\njoined.out\n1,8\n")
    with open("joined.out", "wb") as f:
        f.write(b"kept\n")
    before = sorted(os.listdir("."))
    cases = [
        (["--output", "other.out"], "--output"),
        (["--csv", "--output=other.out"], "--output"),
        (["--input", "in.txt", "--trim"], "--input"),
        (["--range=0-100"], "--range"),
        (["--copybook", "c.cpy", "--range", "0-"], "--range"),
    ]
    for switches, name in cases:
        ran = subprocess.run([sys.executable, example, "--quarnel", quarnel, "job.ctl", "--", *switches],
                             capture_output=True)
        said = f"{name} cannot go among the switches".encode()
        if ran.returncode != 2 or said not in ran.stderr or ran.stdout:
            sys.exit(f"{switches}: status {ran.returncode}, {ran.stdout + ran.stderr}")
        with open("joined.out", "rb") as f:
            if f.read() != b"kept\n" or sorted(os.listdir(".")) != before:
                sys.exit(f"{switches}: refused, yet the folder changed: {os.listdir('.')}")
    os.remove("joined.out")
    print("--input, --output and --range among the switches: refused")


# A record of 23 bytes: text, a zoned and a packed number, text; on the
# awkward lines most numbers are bad.
COPYBOOK = (b"       01 R.\n           05 ID PIC X(8).\n           05 N PIC 9(4).\n"
            b"           05 P PIC S9(3) COMP-3.\n           05 T PIC X(9).\n")


def failure(quarnel, example, scheduler):
    """A bad value in the third of four ranges ends the job with the run's
    message and status, where that range's records stand in the input, and
    the output as it was. Fixed records are numbered from the file's start
    by the run itself; lines from the range's, which the job turns into the
    input's."""
    good, bad = b"ABCDEFGH1234\x12\x3cTTTTTTTTT", b"ABCDEFGH12A4\x12\x3cTTTTTTTTT"
    with open("bad.dat", "wb") as f:
        f.write(good * 2500 + bad + good * 1499)
    with open("bad.txt", "wb") as f:
        f.write((good + b"\n") * 2500 + bad + b"\n" + (good + b"\n") * 1499)
    cases = [
        ("bad.dat", [], "23000", b"The run of --range 46000-69000 failed:\n", b" of record 2501 at byte 57500,"),
        ("bad.dat", ["--quiet"], "23000", b"The run of --range 46000-69000 failed:\n", b" of record 2501 at byte 57500,"),
        ("bad.txt", ["--raw"], "24000", b"The run of --range 48000-72000 failed; its record 1 is record 2001 of the input:\n",
         b" of record 501 of the range at byte 60000,"),
    ]
    for data, switches, chunk, where, place in cases:
        with open("job.ctl", "wb") as f:
            f.write(data.encode() + b"\njoined.out\n")
        with open("joined.out", "wb") as f:
            f.write(b"kept\n")
        ran = subprocess.run([sys.executable, example, "--quarnel", quarnel, "--scheduler", scheduler,
                              "--chunk", chunk, "job.ctl", "--", "--copybook", "c.cpy", *switches], capture_output=True)
        told = re.search(rb"^The run of .*\n", ran.stderr, re.M)
        with open("joined.out", "rb") as f:
            kept = f.read() == b"kept\n"
        if ran.returncode != 1 or not told or told.group(0) != where or place not in ran.stderr or not kept:
            sys.exit(f"a bad value, {data} {switches}: status {ran.returncode}, {ran.stderr.decode(errors='replace')}")
    os.remove("joined.out")
    print("a bad value in the third range: told where it stands in the input")


def no_cluster(quarnel, example):
    """A scheduler that cannot be reached ends the job with a message, the
    output as it was and no folder of parts left behind."""
    with open("job.ctl", "wb") as f:
        f.write(b"in.txt\njoined.out\n1,8\n")
    with open("joined.out", "wb") as f:
        f.write(b"kept\n")
    before = sorted(os.listdir("."))
    # Nothing listens on port 1; the connection is given up after a second.
    env = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="1s")
    ran = subprocess.run([sys.executable, example, "--quarnel", quarnel, "--scheduler", "tcp://127.0.0.1:1",
                          "job.ctl", "--", "--csv"], capture_output=True, env=env)
    with open("joined.out", "rb") as f:
        kept = f.read() == b"kept\n"
    if ran.returncode != 1 or not ran.stderr.startswith(b"The ranges did not all run, and the output is not written") \
            or b"Traceback" in ran.stderr or not kept or sorted(os.listdir(".")) != before:
        sys.exit(f"no scheduler: status {ran.returncode}, {ran.stderr.decode(errors='replace')}, {os.listdir('.')}")
    os.remove("joined.out")
    print("no scheduler: told, nothing left behind")


def said(what, whole, ran, quiet):
    """What the job told against what one whole run told: as many records,
    in 4 ranges or more, and each field's empty and bad values; or, quiet,
    as little as the whole run."""
    if quiet:
        if ran.stdout or whole.stdout or ran.stderr != whole.stderr:
            sys.exit(f"{what}: said {ran.stdout + ran.stderr!r}; one whole run {whole.stdout + whole.stderr!r}")
        return "quiet"
    records = int(COUNT.search(whole.stdout).group(1))
    told = re.search(rb"(\d+) ranges, (\d+) records", ran.stderr)
    if not told or int(told.group(2)) != records or int(told.group(1)) < 4:
        sys.exit(f"{what}: {ran.stderr.decode(errors='replace')} for {records} records")
    counts = re.findall(rb"^Field .*\n", whole.stdout, re.M)
    if re.findall(rb"^Field .*\n", ran.stderr, re.M) != counts:
        sys.exit(f"{what}: {ran.stderr.decode(errors='replace')} for {b''.join(counts).decode(errors='replace')}")
    return told.group(0).decode()


def main():
    quarnel, example = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    from distributed import Client, LocalCluster
    # Started here, the workers stand in another folder than the job's.
    with LocalCluster(n_workers=4, threads_per_worker=1, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            if work in client.run(os.getcwd).values():
                sys.exit("the workers stand in the job's folder")
        os.chdir(work)
        try:
            forms_of(quarnel, example, cluster.scheduler_address)
        finally:
            os.chdir("/")
            shutil.rmtree(work)


def forms_of(quarnel, example, scheduler):
    awkward_file("in.txt", 100 << 20)
    with open("c.cpy", "wb") as f:
        f.write(COPYBOOK)
    # The same bytes as records of the copybook's length.
    with open("in.txt", "rb") as f, open("in.dat", "wb") as out:
        out.write(f.read(os.path.getsize("in.txt") // 23 * 23))
    # Its first range's records have a bad P, the others' a bad N: each
    # range tells one field, and the job both, N first, as the copybook has.
    with open("order.dat", "wb") as f:
        f.write(b"ABCDEFGH1234\xff\x3cTTTTTTTTT" * 1000 + b"ABCDEFGH12A4\x12\x3cTTTTTTTTT" * 3000)
    refusals(quarnel, example)
    failure(quarnel, example, scheduler)
    no_cluster(quarnel, example)
    fields = b"1,8,Id\n9,30,Name\n40,12,Amount\n100,5,Far\n"
    forms = [
        (["--csv", "--header", "--trim"], ["--scheduler", scheduler, "--chunk", "9999991"], b"in.txt\n" + fields),
        (["-d", "-a"], ["--workers", "4", "--chunk", str((16 << 20) + 3)], b"in.txt\n" + fields),
        (["--raw", "--lf"], ["--scheduler", scheduler, "--chunk", "7M", "--parts", "parts"], b"in.txt\n" + fields),
        # The copybook named from the job's folder, not the workers'.
        (["--copybook", "c.cpy", "--csv", "--bad-data", "hex"], ["--scheduler", scheduler, "--chunk", "9000011"],
         b"in.dat\n"),
        (["--quiet", "--csv"], ["--scheduler", scheduler, "--chunk", "13M"], b"in.txt\n" + fields),
        (["--copybook", "c.cpy", "--bad-data", "empty"], ["--scheduler", scheduler, "--chunk", "23000"],
         b"order.dat\n"),
        (["--quiet", "--copybook", "c.cpy", "--bad-data", "empty"], ["--scheduler", scheduler, "--chunk", "23000"],
         b"order.dat\n"),
    ]
    for switches, how, job in forms:
        input_name, fields = job.split(b"\n", 1)
        what = " ".join(switches + how)
        with open("job.ctl", "wb") as f:
            f.write(input_name + b"\nwhole.out\n" + fields)
        whole = run([quarnel, "job.ctl", "-s", *switches])
        with open("job.ctl", "wb") as f:
            f.write(input_name + b"\njoined.out\n" + fields)
        ran = run([sys.executable, example, "--quarnel", quarnel, *how, "job.ctl", "--", *switches])
        told = said(what, whole, ran, "--quiet" in switches)
        if "--parts" in how:
            names = sorted(n for n in os.listdir("parts"))
            if os.path.exists("joined.out") or not told.startswith(f"{len(names)} ranges,"):
                sys.exit(f"{what}: the parts are {names}")
            with open("joined.out", "wb") as out:
                for name in names:
                    with open(os.path.join("parts", name), "rb") as f:
                        shutil.copyfileobj(f, out)
        same("joined.out", "whole.out", what)
        os.remove("joined.out")
        print(f"{what}: {told}, the whole run's bytes")


if __name__ == "__main__":
    main()
