#!/usr/bin/env python3
"""Writes src/decode/codepages.inc: one table of 256 UTF-8 sequences a
code page, from what the system's iconv makes of each byte. Run once when a
page is added; the program itself never calls iconv.

    python3 tools/make_codepages.py > src/decode/codepages.inc
"""
import subprocess
import sys

# Our name for the page, iconv's name for it, and its family.
PAGES = [
    ("037", "IBM037", "kEbcdic"), ("273", "IBM273", "kEbcdic"), ("277", "IBM277", "kEbcdic"),
    ("278", "IBM278", "kEbcdic"), ("280", "IBM280", "kEbcdic"), ("284", "IBM284", "kEbcdic"),
    ("285", "IBM285", "kEbcdic"), ("297", "IBM297", "kEbcdic"), ("500", "IBM500", "kEbcdic"),
    ("871", "IBM871", "kEbcdic"), ("1047", "IBM1047", "kEbcdic"),
] + [(str(n), "IBM%d" % n, "kEbcdic") for n in range(1140, 1150)] + [
    ("437", "IBM437", "kPc"), ("850", "IBM850", "kPc"), ("852", "IBM852", "kPc"),
    ("858", "IBM858", "kPc"), ("1250", "CP1250", "kWindows"), ("1252", "CP1252", "kWindows"),
    ("8859-1", "ISO-8859-1", "kIso"), ("8859-15", "ISO-8859-15", "kIso"),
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
    for name, iconv_name, family in PAGES:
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
    for name, iconv_name, family in PAGES:
        ident = "kPage" + name.replace("-", "_")
        print('    {"%s", %s, Family::%s, %s},' % (name, ident, family, "true" if ascii[name] else "false"))
    print("};")


main()
