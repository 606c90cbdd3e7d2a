"""The README's pandas recipe run as it stands there, in a folder of the
shipped example and a generated file (their model beside them in model/),
and every cell of the DataFrame checked against the model: numbers exact
(Decimal with the picture's scale, or int; never a float), NULL only where
a number is empty, text never NULL and empty where it is blank.

    pandas_test.py README.md FOLDER
"""
import decimal, os, subprocess, sys


def recipe(readme):
    """The shell commands and the Python of the README's pandas paragraph."""
    lines, block = open(readme, encoding='utf-8').read().split('\n'), []
    start = next(i for i, l in enumerate(lines) if l.startswith('In pandas'))
    for line in lines[start + 1:]:
        if line.startswith('    ') or (not line and block):
            block.append(line[4:])
        elif block:
            break
    shell = [l for l in block if l.startswith('quarnel ')]
    python = '\n'.join(l for l in block if not l.startswith('quarnel '))
    return shell, python


def cell(value, kind):
    """The value as COPY TO writes it, or the reason it is not exact."""
    import pandas as pd
    if kind == 'string':
        if value is pd.NA or not isinstance(value, str):
            raise ValueError('text read as %r' % (value,))
        return value.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')
    if value is None or value is pd.NA:
        return '\\N'
    if isinstance(value, bool) or not isinstance(value, (decimal.Decimal, int)):
        raise ValueError('a number read as %s %r' % (type(value).__name__, value))
    return str(value)


def check(table, folder, shell, python):
    for command in shell:
        subprocess.run(command.replace('accounts', table), shell=True, check=True, cwd=folder)
    scope = {}
    os.chdir(folder)
    exec(compile(python.replace('accounts', table), 'README.md', 'exec'), scope)
    df, fields = scope['df'], scope['fields']
    kinds = [f['type'] for f in fields]
    want_types = [l.split('\t') for l in open('model/%s.types' % table, encoding='utf-8').read().splitlines()]
    assert [f['name'] for f in fields] == [t[0] for t in want_types], 'the columns differ'
    # A whole number may be either of the Table Schema's number types.
    assert [k == 'string' for k in kinds] == [t[3] == 'string' for t in want_types], 'the types %s' % kinds
    assert all(k in ('string', 'number', 'integer') for k in kinds), 'the types %s' % kinds
    assert list(df.columns) == [t[0] for t in want_types], 'the DataFrame\'s columns %s' % list(df.columns)
    for name, kind in zip(df.columns, kinds):
        assert (str(df[name].dtype) == 'string') == (kind == 'string'), '%s is %s' % (name, df[name].dtype)
    want = open('model/%s.rows' % table, encoding='utf-8').read().splitlines()
    assert len(df) == len(want), '%d rows, the model %d' % (len(df), len(want))
    for i, row in enumerate(df.itertuples(index=False)):
        got = '\t'.join(cell(v, k) for v, k in zip(row, kinds))
        if got != want[i]:
            print('row %d differs:\n  model  %r\n  pandas %r' % (i + 1, want[i], got))
            return False
    print('%s: %d rows, every value as the model has it' % (table, len(df)))
    return True


def main():
    readme, folder = sys.argv[1], sys.argv[2]
    shell, python = recipe(readme)
    assert len(shell) == 2 and 'DataFrame' in python, 'the README\'s pandas recipe is not whole'
    ok = all([check('accounts', folder, shell, python), check('ledger', folder, shell, python)])
    sys.exit(0 if ok else 1)


main()
