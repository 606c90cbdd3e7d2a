#!/usr/bin/env python3
"""Writes src/fieldlib/codepages.inc: one table of 256 UTF-8 sequences a
code page, from what the system's iconv makes of each byte. Run once when a
page is added; the program itself never calls iconv.

    python3 tools/make_codepages.py > src/fieldlib/codepages.inc
"""
import subprocess
import sys

# Our name for the page, iconv's name for it, and whether it is EBCDIC.
PAGES = [
    ("037", "IBM037", True), ("273", "IBM273", True), ("277", "IBM277", True),
    ("278", "IBM278", True), ("280", "IBM280", True), ("284", "IBM284", True),
    ("285", "IBM285", True), ("297", "IBM297", True), ("500", "IBM500", True),
    ("871", "IBM871", True), ("1047", "IBM1047", True),
] + [(str(n), "IBM%d" % n, True) for n in range(1140, 1150)] + [
    ("437", "IBM437", False), ("850", "IBM850", False), ("852", "IBM852", False),
    ("858", "IBM858", False), ("1250", "CP1250", False), ("1252", "CP1252", False),
    ("8859-1", "ISO-8859-1", False), ("8859-15", "ISO-8859-15", False),
]

# What a byte the page leaves undefined becomes: U+FFFD.
UNDEFINED = b"\xef\xbf\xbd"


def decode(iconv_name, byte):
    run = subprocess.run(["iconv", "-f", iconv_name, "-t", "UTF-8"], input=bytes([byte]),
                         capture_output=True)
    if run.returncode != 0:
        return UNDEFINED
    out = run.stdout
    if len(out) == 0 or len(out) > 3 or len(out.decode("utf-8")) != 1:
        sys.exit("%s: byte %02X gives %r, not one character of at most 3 bytes" % (iconv_name, byte, out))
    return out


def main():
    print("// Made by tools/make_codepages.py from iconv; do not edit by hand.")
    print("// Each entry: the byte's UTF-8 sequence, padded, then its length.")
    ascii = {}
    for name, iconv_name, ebcdic in PAGES:
        seqs = [decode(iconv_name, b) for b in range(256)]
        ascii[name] = all(seqs[b] == bytes([b]) for b in range(128))
        ident = "kPage" + name.replace("-", "_")
        print("constexpr unsigned char %s[256][4] = {" % ident)
        for row in range(0, 256, 4):
            cells = []
            for s in seqs[row:row + 4]:
                padded = list(s) + [0] * (3 - len(s))
                cells.append("{" + ",".join("0x%02X" % c for c in padded) + ",%d}" % len(s))
            print("    " + ", ".join(cells) + ",")
        print("};")
    print("constexpr CodePage kPages[] = {")
    for name, iconv_name, ebcdic in PAGES:
        ident = "kPage" + name.replace("-", "_")
        print('    {"%s", %s, %s, %s},' % (name, ident, "true" if ebcdic else "false",
                                       "true" if ascii[name] else "false"))
    print("};")


main()
