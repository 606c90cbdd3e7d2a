"""A fixed-width ledger converted three ways: QUARNEL --csv --header --trim,
in2csv -f fixed, and pandas read_fwf then to_csv. Every row, read back with
Python's csv module, must be the same."""
import csv, io, os, random, subprocess, sys, tempfile

QUARNEL = os.path.abspath(sys.argv[1])
# name, start (from 1), length
LAYOUT = [("id", 1, 6), ("date", 7, 10), ("Customer, name", 17, 30), ("memo", 47, 20), ("amount", 67, 12)]
NAMES = ['Smith, John', 'O"Brien', '"Quoted" Co', 'Acme, Inc. "West"', 'plain', '', '   ', ' lead',
         'trail ', '\ttabbed\t', 'a,b,c', '""', '"', ',', 'semi;colon', "it's", 'x  y']
MEMOS = ['', 'rent', 'refund, partial', 'ref "A1"', '\t', ' ', 'NA', 'nan', 'TRUE', '007']


def ledger(n):
    rnd = random.Random(4180)
    lines = []
    for i in range(n):
        if i % 500 == 250:
            lines.append(' ' * 78)  # a line of blanks is a record of empty fields
            continue
        name = rnd.choice(NAMES)
        if rnd.random() < 0.3:
            name = ' ' * rnd.randint(0, 3) + name + ' ' * rnd.randint(0, 3)
        amount = rnd.choice(['%.2f' % rnd.uniform(-99999, 99999), '1,234.50', '', '0', '-0.00', '00012'])
        date = '' if i % 97 == 0 else '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28))
        fields = ['%06d' % i, date, name, rnd.choice(MEMOS), amount]
        lines.append(''.join(f[:l].ljust(l) if k < 4 else f[:l].rjust(l)
                             for k, (f, (_, _, l)) in enumerate(zip(fields, LAYOUT))))
    return '\r\n'.join(lines) + '\r\n'


def rows(text):
    return list(csv.reader(io.StringIO(text, newline='')))


def main():
    work = tempfile.mkdtemp()
    data = os.path.join(work, 'ledger.txt')
    with open(data, 'w', newline='') as f:
        f.write(ledger(2000))
    with open(os.path.join(work, 'job.ctl'), 'w') as f:
        f.write('ledger.txt\nledger.csv\n' + ''.join('%d,%d,%s\n' % (s, l, n) for n, s, l in LAYOUT))
    subprocess.run([QUARNEL, 'job.ctl', '-s', '--csv', '--header', '--trim'], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work, 'ledger.csv'), newline='') as f:
        ours = rows(f.read())

    # in2csv takes its starts as 0-based unless the first is 1.
    schema = os.path.join(work, 'schema.csv')
    with open(schema, 'w', newline='') as f:
        w = csv.writer(f)
        w.writerow(['column', 'start', 'length'])
        w.writerows([(n, s, l) for n, s, l in LAYOUT])
    theirs = rows(subprocess.run(['in2csv', '-f', 'fixed', '-s', schema, '--no-inference', data],
                                 check=True, capture_output=True, text=True).stdout)

    import pandas as pd
    df = pd.read_fwf(data, colspecs=[(s - 1, s - 1 + l) for _, s, l in LAYOUT], header=None,
                     names=[n for n, _, _ in LAYOUT], dtype=str, keep_default_na=False,
                     na_filter=False, skip_blank_lines=False, delimiter=' \t')
    buf = io.StringIO()
    df.to_csv(buf, index=False)
    panda = rows(buf.getvalue())

    failed = 0
    for peer, got in (('in2csv', theirs), ('pandas', panda)):
        if len(got) != len(ours):
            print('%s: %d rows, quarnel %d' % (peer, len(got), len(ours)))
            failed += 1
            continue
        for i, (a, b) in enumerate(zip(ours, got)):
            if a != b:
                print('%s: row %d differs:\n  quarnel %r\n  %s %r' % (peer, i, a, peer, b))
                failed += 1
                break
        else:
            print('%s: %d rows, all the same' % (peer, len(got)))
    sys.exit(1 if failed else 0)


main()
