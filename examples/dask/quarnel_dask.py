#!/usr/bin/env python3
"""One QUARNEL job on a Dask cluster: the input cut into byte ranges, one
`quarnel JOB --range START-END` a task, one part file a range, the parts
joined in order into the job's output (or left where --parts says).

    quarnel_dask.py [--chunk SIZE] [--scheduler ADDRESS] [--workers N]
                    [--parts DIR] [--quarnel PROGRAM] JOB [-- SWITCH...]

The switches after "--" go to every run (-d, --csv, --header, ...). Without
--scheduler a LocalCluster of --workers processes runs the tasks; with it,
the workers must see the input, the parts and the program under the same
paths (shared storage). The job's output is written only once every range
has run; a range that fails ends the job with its messages and status.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

COUNT = re.compile(rb"# of Input record\(s\) +---> +(\d+)")


def size(text):
    """A size in bytes, with K, M or G for 2^10, 2^20, 2^30."""
    m = re.fullmatch(r"(\d+)([KMG]?)", text)
    if not m or int(m.group(1)) == 0:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    return int(m.group(1)) << {"": 0, "K": 10, "M": 20, "G": 30}[m.group(2)]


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


def run_range(program, control, switches, start, end):
    """One task: QUARNEL on one range; its status and messages."""
    word = f"{start}-" if end is None else f"{start}-{end}"
    ran = subprocess.run([program, control, *switches, "--range", word],
                         stdin=subprocess.DEVNULL, capture_output=True)
    return ran.returncode, ran.stdout + ran.stderr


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


def main():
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

    program = shutil.which(args.quarnel)
    if not program:
        sys.exit(f"{args.quarnel}: no such program")
    input_name, output, fields = read_job(args.job)
    if input_name == b"-":
        sys.exit(f"{args.job}: a range needs an input file, not standard input")
    total = os.stat(input_name).st_size
    starts = list(range(0, total, args.chunk)) or [0]
    input_name = os.path.abspath(input_name)

    if args.parts:
        os.makedirs(args.parts, exist_ok=True)
        parts = args.parts
    else:
        where = os.path.dirname(os.path.abspath(os.fsdecode(output))) if output != b"-" else os.getcwd()
        parts = tempfile.mkdtemp(prefix=".quarnel-parts-", dir=where)
    jobs = part_jobs(os.fsdecode(os.path.abspath(parts)), input_name, fields, len(starts))

    from distributed import Client, LocalCluster  # only once the job is sound
    began = time.monotonic()
    if args.scheduler:
        cluster, client = None, Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None)
        client = Client(cluster)
    try:
        ends = starts[1:] + [None]
        tasks = [client.submit(run_range, program, control, switches, a, b, pure=False)
                 for (control, _), a, b in zip(jobs, starts, ends)]
        results = client.gather(tasks)
    finally:
        client.close()
        if cluster:
            cluster.close()
    for control, _ in jobs:
        os.remove(control)
    failed = next((r for r in results if r[0] != 0), None)
    if not failed and not args.parts:
        join(jobs, output)
    if not args.parts:
        shutil.rmtree(parts)
    if failed:
        sys.stderr.buffer.write(failed[1])
        sys.exit(failed[0])
    records = sum(int(COUNT.search(messages).group(1)) for _, messages in results)
    print(f"{len(starts)} ranges, {records} records, {time.monotonic() - began:.2f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
