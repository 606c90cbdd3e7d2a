"""A UTF-8 ledger whose columns are counted in characters, as in2csv -f
fixed counts them: QUARNEL --schema --chars against in2csv -s, row for
row. The same schema in bytes cuts other columns on the rows that hold a
letter beyond ASCII before or inside a field, and the test says so."""
import csv, io, os, random, subprocess, sys, tempfile

QUARNEL = os.path.abspath(sys.argv[1])

# name, start (from 0), length, in characters.
LAYOUT = [("id", 0, 6), ("Kunde, Name", 6, 24), ("Stadt", 30, 12), ("memo \"A\"", 42, 16), ("Betrag €", 58, 10)]
WORDS = ['Jürgen Groß', 'Zoë "Zo" Brontë', 'Łódź', 'München', '東京都', 'Ελλάδα', 'Café, crème',
         'naïve', 'smörgåsbord', 'plain', '', 'Škoda', '€ 100', '😀 emoji', 'Ærø', 'São Paulo', 'a,b', '"']


def ledger(n):
    rnd = random.Random(3629)
    lines = []
    for i in range(n):
        # A field's text may be longer than the field: cut to its characters.
        cells = ['%06d' % i, rnd.choice(WORDS) + ' ' + rnd.choice(WORDS), rnd.choice(WORDS), rnd.choice(WORDS),
                 '%.2f' % rnd.uniform(-99999, 99999)]
        if i % 7 == 0:
            cells = [c.encode('ascii', 'replace').decode().replace('?', 'x') for c in cells]
        line = ''.join(c[:l].ljust(l) for c, (_, _, l) in zip(cells, LAYOUT))
        if i % 50 == 0:
            line = line[:rnd.randint(1, len(line))].rstrip(' ')  # short lines
        lines.append(line or 'x')
    return '\r\n'.join(lines) + '\r\n'


def rows(text):
    return list(csv.reader(io.StringIO(text, newline='')))


def ours(schema, data, *more):
    r = subprocess.run([QUARNEL, '--schema', schema, '--input', data, '--output', '-', '--csv', '--header', '--trim',
                        '--lf', '--quiet', *more], check=True, capture_output=True)
    if r.stderr:
        print('quarnel said %r' % r.stderr)
        sys.exit(1)
    return rows(r.stdout.decode('utf-8', 'surrogateescape'))


def main():
    work = tempfile.mkdtemp()
    data = os.path.join(work, 'ledger.txt')
    schema = os.path.join(work, 'schema.csv')
    with open(data, 'w', encoding='utf-8', newline='') as f:
        f.write(ledger(20000))
    with open(schema, 'w', encoding='utf-8', newline='') as f:
        csv.writer(f).writerows([['column', 'start', 'length']] + [list(r) for r in LAYOUT])
    theirs = rows(subprocess.run(['in2csv', '-f', 'fixed', '-s', schema, '--no-inference', data], check=True,
                                 capture_output=True, text=True, encoding='utf-8').stdout)
    chars = ours(schema, data, '--chars')
    failed = 0
    if len(chars) != len(theirs) or len(chars) < 2:
        print('in2csv %d rows, quarnel --chars %d' % (len(theirs), len(chars)))
        failed = 1
    for i, (a, b) in enumerate(zip(chars, theirs)):
        if a != b:
            print('row %d differs:\n  quarnel --chars %r\n  in2csv          %r' % (i, a, b))
            failed = 1
            break
    else:
        print('--chars: %d rows, all as in2csv has them' % len(chars))
    # Without --chars the starts are bytes: other columns wherever a letter
    # of more than one byte comes before a field's end.
    in_bytes = ours(schema, data)
    differ = sum(1 for a, b in zip(in_bytes, theirs) if a != b)
    print('in bytes: %d of %d rows differ from in2csv' % (differ, len(theirs)))
    if differ == 0:
        print('the ledger holds no letter of more than one byte where it counts')
        failed = 1
    sys.exit(failed)


main()
