#!/usr/bin/env python3
"""One QUARNEL job on a Dask cluster: the input cut into byte ranges, one
`quarnel JOB --range START-END` a task, one part file a range, the parts
joined in order into the job's output (or left where --parts says).

    quarnel_dask.py [--chunk SIZE] [--scheduler ADDRESS] [--workers N]
                    [--parts DIR] [--quarnel PROGRAM] JOB [-- SWITCH...]

The switches after "--" go to every run (-d, --csv, --header, ...); the
control file names the input and the output, and each run is given its
range, so --input, --output and --range are refused among them; the
names of --copybook and --schema are taken from this folder. Without
--scheduler a LocalCluster of --workers processes runs the tasks; with it,
the workers must see the input, the parts and the program under the same
paths (shared storage). The job's output is written only once every range
has run; a range that fails ends the job with its messages and status,
and where its records, counted from its start, stand in the input.
The summary adds up the ranges' records and, field by field, their empty
and bad values. A worker lost while a range runs takes the range's run
with it, and Dask runs the range again on another.
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

COUNT = re.compile(rb"# of Input record\(s\) +---> +(\d+)")
FIELD = re.compile(rb"^Field (.*): (\d+) empty, (\d+) bad$", re.M)
# What an attempt on a worker that was lost may leave of a part.
ATTEMPT = re.compile(r"\.part-\d{5,}\.[0-9a-f]{32}")


def size(text):
    """A size in bytes, with K, M or G for 2^10, 2^20, 2^30."""
    m = re.fullmatch(r"(\d+)([KMG]?)", text)
    if not m or int(m.group(1)) == 0:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    return int(m.group(1)) << {"": 0, "K": 10, "M": 20, "G": 30}[m.group(2)]


# quarnel's switches that take a value, as "--name VALUE" or "--name=VALUE".
VALUED = ("--record", "--range", "--schema", "--code-page", "--input", "--output", "--copybook", "--bad-data",
          "--jobs")
# What the script decides for every run itself, or what runs no job.
NOT_OURS = {
    "--input": "the control file names the input",
    "--output": "the control file names the output",
    "--range": "each run is given a range of its own",
    "--help": "it runs no job; ask quarnel itself",
    "--version": "it runs no job; ask quarnel itself",
    "-FILE": "it runs no job; ask quarnel itself",
}
# Switches that name a file: a worker may stand in another folder.
FILES = ("--schema", "--copybook")


def take_switches(switches, refuse):
    """The switches for every run, as quarnel reads them: a value is the next
    argument unless "=VALUE" gives it. What the script decides is refused;
    a file's name is made whole from this folder. And whether the runs are
    quiet."""
    taken, quiet, at = [], False, 0
    while at < len(switches):
        arg = switches[at]
        at += 1
        if arg == "--":
            return taken + [arg] + switches[at:], quiet
        name, eq, value = arg.partition("=")
        if name in NOT_OURS and (eq == "" or name in VALUED):
            refuse(f"{name} cannot go among the switches: {NOT_OURS[name]}")
        if arg == "--quiet":  # each run tells its counts; the job is quiet
            quiet = True
            continue
        if name not in VALUED or (not eq and at == len(switches)):
            taken.append(arg)
            continue
        if not eq:
            value = switches[at]
            at += 1
        if name in FILES and value and not os.path.isabs(value):
            value = os.path.join(os.getcwd(), value)
        taken += [f"{name}={value}"] if eq else [name, value]
    return taken, quiet


def read_job(path):
    """The input's name, the output's and the field lines, read as QUARNEL
    reads a control file: carriage returns dropped, a Ctrl-Z ends it, empty
    lines skipped, the names without blanks around them."""
    with open(path, "rb") as f:
        text = f.read().split(b"\x1a")[0].replace(b"\r", b"")
    lines = [line for line in text.split(b"\n") if line]
    if len(lines) < 2:
        sys.exit(f"{path}: a control file names the input and the output first")
    return lines[0].strip(b" "), lines[1].strip(b" "), lines[2:]


# The part's quarnel, started by the task through this, ends with the worker:
# its standard input is a pipe whose other end only the worker holds, so it
# reads the end once the worker is gone, however it ended (a worker killed
# leaves no run behind to hold the part's lock). On Linux the run is also
# bound to die with this one.
WATCH = r"""
import ctypes, os, signal, subprocess, sys, threading
try:
    prctl = ctypes.CDLL(None, use_errno=True).prctl
except (OSError, AttributeError):
    prctl = None
me = os.getpid()

def bind():
    if prctl:
        prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
        if os.getppid() != me:  # gone before the binding
            os.kill(os.getpid(), signal.SIGKILL)

run = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, preexec_fn=bind)
signal.signal(signal.SIGINT, signal.SIG_IGN)  # the run answers it

def watch():
    while os.read(0, 512):
        pass
    run.kill()

threading.Thread(target=watch, daemon=True).start()
code = run.wait()
if code < 0:
    try:
        signal.signal(-code, signal.SIG_DFL)
    except (OSError, ValueError):
        pass
    os.kill(os.getpid(), -code)
os._exit(code)
"""


def range_word(start, end):
    return f"{start}-" if end is None else f"{start}-{end}"


def run_range(program, control, part, switches, start, end):
    """One task: QUARNEL on one range; its status and messages. Each attempt
    writes a file of its own beside the part, renamed into place only when
    the run succeeds, so that a retried range never meets an earlier one."""
    word = range_word(start, end)
    folder, name = os.path.split(part)
    attempt = os.path.join(folder, f".{name}.{uuid.uuid4().hex}")
    watch, held = os.pipe()
    try:
        ran = subprocess.run([sys.executable, "-c", WATCH, program, control, *switches,
                              "--output", attempt, "--range", word], stdin=watch, capture_output=True)
    finally:
        os.close(watch)
        os.close(held)
    status, messages = ran.returncode, ran.stdout + ran.stderr
    try:
        if status == 0:
            os.replace(attempt, part)
        elif os.path.lexists(attempt):
            os.remove(attempt)
    except OSError as e:
        status, messages = 1, messages + f"{attempt}: {e.strerror}\n".encode()
    return status, messages


def field_names(program, control, switches):
    """The fields' names in the order of the field table: the header of a
    run that reads no record."""
    ran = subprocess.run([program, control, "--header", "--csv", "--quiet", "--output", "-", "--range", "0-0",
                          *switches], stdin=subprocess.DEVNULL, capture_output=True)
    header = ran.stdout.split(b"\n")[0].rstrip(b"\r").decode("utf-8", "surrogateescape")
    return [os.fsencode(name) for name in next(csv.reader([header]), [])] if ran.returncode == 0 else []


def add_counts(names, results):
    """The empty and bad values of every range, added field by field: a
    range tells, in the field table's order, the fields that had any."""
    totals = {}
    for _, messages in results:
        at = 0
        for m in FIELD.finditer(messages):
            spot = next((i for i in range(at, len(names)) if names[i] == m.group(1)), None)
            if spot is None:
                spot = len(names)
                names.append(m.group(1))
            counts = totals.setdefault(spot, [0, 0])
            counts[0] += int(m.group(2))
            counts[1] += int(m.group(3))
            at = spot + 1
    return [(b"Field %s: %d empty, %d bad\n" % (names[i], *totals[i]), names[i], totals[i][1]) for i in sorted(totals)]


NAMED = 5  # past this many, the fields with bad values are counted, not named


def let_through(counts):
    """The one line a quiet run tells, as quarnel --quiet writes it: how many
    bad values were let through, and in which fields."""
    bad = [(name, n) for _, name, n in counts if n]
    total = sum(n for _, n in bad)
    if not total:
        return b""
    line = b"%d bad value%s let through: " % (total, b"" if total == 1 else b"s")
    line += b", ".join(b"%s %d" % named for named in bad[:NAMED])
    if len(bad) > NAMED:
        more = len(bad) - NAMED
        line += b" and %d more field%s" % (more, b"" if more == 1 else b"s")
    return line + b"\n"


def tell_failed(results, starts):
    """The first range that failed, its messages and status, and where its
    records stand in the input: a run of lines counts them from its range's
    start ("record 96 of the range"), fixed records from the file's."""
    k = next(i for i, (status, _) in enumerate(results) if status != 0)
    before = [COUNT.search(messages) for _, messages in results[:k]]
    counted_here = b" of the range" in results[k][1]
    where = ""
    if counted_here and all(before):
        where = f"; its record 1 is record {sum(int(c.group(1)) for c in before) + 1} of the input"
    end = starts[k + 1] if k + 1 < len(starts) else None
    print(f"The run of --range {range_word(starts[k], end)} failed{where}:", file=sys.stderr, flush=True)
    sys.stderr.buffer.write(results[k][1])
    sys.exit(results[k][0])


def part_jobs(parts, input_name, fields, count):
    """A control file a range, naming its part file as the output."""
    jobs = []
    for i in range(count):
        part = os.path.join(parts, f"part-{i:05d}")
        control = part + ".ctl"
        with open(control, "wb") as f:
            f.write(b"\n".join([input_name, os.fsencode(part), *fields]) + b"\n")
        jobs.append((control, part))
    return jobs


def join(jobs, output):
    """The parts in order into the output, which is emptied only now."""
    out = sys.stdout.buffer if output == b"-" else open(output, "wb")
    with out:
        for _, part in jobs:
            with open(part, "rb") as f:
                shutil.copyfileobj(f, out, 1 << 22)


def tidy(jobs, parts, keep):
    """The control files gone, and what lost attempts left; the parts' own
    folder too, unless it is kept."""
    for control, _ in jobs:
        if os.path.lexists(control):
            os.remove(control)
    for name in os.listdir(parts):
        if ATTEMPT.fullmatch(name):
            os.remove(os.path.join(parts, name))
    if not keep:
        shutil.rmtree(parts)


def read_command_line():
    """The script's own arguments, and the switches for every run."""
    argv = sys.argv[1:]
    switches = argv[argv.index("--") + 1:] if "--" in argv else []
    ours = argv[:argv.index("--")] if "--" in argv else argv
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("job", help="the control file")
    p.add_argument("--chunk", type=size, default=64 << 20, help="bytes a range (K, M, G), default 64M")
    p.add_argument("--scheduler", help="a running scheduler's address; default a LocalCluster")
    p.add_argument("--workers", type=int, default=4, help="LocalCluster workers, default 4")
    p.add_argument("--parts", help="leave the part files in this folder; the output is not written")
    p.add_argument("--quarnel", default=os.environ.get("QUARNEL", "quarnel"), help="the program")
    args = p.parse_args(ours)
    return args, *take_switches(switches, p.error)


def parts_folder(args, output):
    """--parts, or a folder of its own beside the output."""
    if args.parts:
        os.makedirs(args.parts, exist_ok=True)
        return args.parts
    where = os.path.dirname(os.path.abspath(os.fsdecode(output))) if output != b"-" else os.getcwd()
    return tempfile.mkdtemp(prefix=".quarnel-parts-", dir=where)


def run_ranges(args, program, jobs, starts, switches):
    """Every range a task on the cluster; each range's status and messages."""
    from distributed import Client, LocalCluster  # only once the job is sound
    if args.scheduler:
        cluster, client = None, Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None)
        client = Client(cluster)
    try:
        ends = starts[1:] + [None]
        tasks = [client.submit(run_range, program, control, part, switches, a, b, pure=False)
                 for (control, part), a, b in zip(jobs, starts, ends)]
        return client.gather(tasks)
    finally:
        client.close()
        if cluster:
            cluster.close()


def main():
    args, switches, quiet = read_command_line()
    program = shutil.which(args.quarnel)
    if not program:
        sys.exit(f"{args.quarnel}: no such program")
    input_name, output, fields = read_job(args.job)
    if input_name == b"-":
        sys.exit(f"{args.job}: a range needs an input file, not standard input")
    total = os.stat(input_name).st_size
    starts = list(range(0, total, args.chunk)) or [0]
    input_name = os.path.abspath(input_name)
    parts = parts_folder(args, output)
    jobs = part_jobs(os.fsdecode(os.path.abspath(parts)), input_name, fields, len(starts))

    began = time.monotonic()
    try:
        results = run_ranges(args, program, jobs, starts, switches)
    except (Exception, KeyboardInterrupt) as e:
        tidy(jobs, parts, args.parts)
        if isinstance(e, KeyboardInterrupt):
            sys.exit("The job was interrupted; its output is not written")
        sys.exit(f"The ranges did not all run, and the output is not written: {type(e).__name__}: {e}")
    failed = next((r for r in results if r[0] != 0), None)
    told = not failed and any(FIELD.search(messages) for _, messages in results)
    counts = add_counts(field_names(program, jobs[0][0], switches), results) if told else []
    tidy(jobs, parts, True)
    if not failed and not args.parts:
        join(jobs, output)
    if not args.parts:
        shutil.rmtree(parts)
    if failed:
        tell_failed(results, starts)
    if quiet:  # as quiet as one run: only the bad values let through
        sys.stderr.buffer.write(let_through(counts))
        return
    records = sum(int(COUNT.search(messages).group(1)) for _, messages in results)
    print(f"{len(starts)} ranges, {records} records, {time.monotonic() - began:.2f} s", file=sys.stderr)
    sys.stderr.flush()
    sys.stderr.buffer.write(b"".join(c for c, _, _ in counts))


if __name__ == "__main__":
    main()
