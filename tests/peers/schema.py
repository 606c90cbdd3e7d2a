"""One fixed-width ledger, one csvkit schema: QUARNEL --schema against
in2csv -f fixed -s --no-inference, row for row, for schemas written in
several ways (starts from 0 or from 1, columns in any order, other
columns, quoted names, rows in another order)."""
import csv, io, os, random, subprocess, sys, tempfile

QUARNEL = os.path.abspath(sys.argv[1])

# name, start (from 1), length: the layout of a real ledger extract.
LAYOUT = [("id", 1, 6), ("date", 7, 10), ("Customer, name", 17, 30), ("memo \"A\"", 47, 20), ("amount", 67, 12)]
WORDS = ['Smith, John', 'O"Brien', 'Acme, Inc. "West"', 'plain', '', '   ', ' lead', 'trail ', 'a,b,c', '"', "it's"]


def ledger(n):
    rnd = random.Random(18)
    lines = []
    for i in range(n):
        fields = ['%06d' % i, '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)), rnd.choice(WORDS),
                  rnd.choice(WORDS), '%.2f' % rnd.uniform(-99999, 99999)]
        lines.append(''.join(f[:l].ljust(l) for f, (_, _, l) in zip(fields, LAYOUT)))
    return '\r\n'.join(lines) + '\r\n'


def schemas():
    """Each schema as rows of cells, header first."""
    one = [['column', 'start', 'length']] + [[n, s, l] for n, s, l in LAYOUT]
    zero = [['length', 'column', 'notes', 'start']] + [[l, n, 'from 0, "quoted"', s - 1] for n, s, l in LAYOUT]
    rnd = random.Random(7)
    body = zero[1:]
    rnd.shuffle(body)
    shuffled = [zero[0]] + body
    # Starts from 1 decided by the first row, the rest in another order.
    later = [one[0], one[1]] + list(reversed(one[2:]))
    part = [['start', 'length', 'column']] + [[s, l, n] for n, s, l in LAYOUT[1:4]]
    return {'from 1': one, 'from 0, other columns': zero, 'from 0, rows shuffled': shuffled,
            'from 1, rows reversed': later, 'some fields, from 0': part}


def rows(text):
    return list(csv.reader(io.StringIO(text, newline='')))


def main():
    work = tempfile.mkdtemp()
    data = os.path.join(work, 'ledger.txt')
    with open(data, 'w', newline='') as f:
        f.write(ledger(3000))
    bad = set()
    jobs = []
    for what, cells in schemas().items():
        schema = os.path.join(work, what.replace(' ', '_').replace(',', '') + '.csv')
        with open(schema, 'w', newline='') as f:
            csv.writer(f, quoting=csv.QUOTE_MINIMAL).writerows(cells)
        jobs.append((what, schema, data))
    # The shipped example, as the README runs it.
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    jobs.append(('the example', os.path.join(examples, 'ledger-schema.csv'), os.path.join(examples, 'ledger.txt')))
    for what, schema, data in jobs:
        ours = subprocess.run([QUARNEL, '--schema', schema, '--input', data, '--output', '-', '--csv', '--header',
                               '--trim', '--lf', '--quiet'], check=True, capture_output=True)
        if ours.stderr:
            print('%s: quarnel said %r' % (what, ours.stderr))
            bad.add(what)
        ours = rows(ours.stdout.decode())
        theirs = rows(subprocess.run(['in2csv', '-f', 'fixed', '-s', schema, '--no-inference', data],
                                     check=True, capture_output=True, text=True).stdout)
        if len(ours) != len(theirs) or len(ours) < 2:
            print('%s: in2csv %d rows, quarnel %d' % (what, len(theirs), len(ours)))
            bad.add(what)
            continue
        for i, (a, b) in enumerate(zip(ours, theirs)):
            if a != b:
                print('%s: row %d differs:\n  quarnel %r\n  in2csv  %r' % (what, i, a, b))
                bad.add(what)
                break
        else:
            print('%s: %d rows, all the same' % (what, len(ours)))
    print('%d passed, %d failed' % (len(jobs) - len(bad), len(bad)))
    sys.exit(1 if bad else 0)


main()
