"""Reads a table with the dbf package (a second independent reader), in read_dbfread.py's format.

Output, tab separated:
  header <record count> <code-page byte in hex>
  field <name> <type> <length> <decimals>
  live|deleted <value>...   one line per row, live rows first, each group in file order
Texts are decoded as CP949 (the package fails on a byte sequence that is not CP949) with trailing
blanks removed, numbers printed with the field's decimals, dates as yyyy-mm-dd, logicals as T, F
or ? (blank); a blank number or date prints as an empty value.
"""
import sys

import dbf


def fmt(ftype, decimals, value):
    if value is None:
        return "?" if ftype == "L" else ""
    if ftype == "N":
        if decimals:
            return "%.*f" % (decimals, value)
        return str(int(value))
    if ftype == "D":
        return value.isoformat()
    if ftype == "L":
        return "T" if value else "F"
    return str(value).rstrip(" ")


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        code_page = f.read(32)[29]
    table = dbf.Table(path, codepage="cp949")
    table.open(dbf.READ_ONLY)
    names = table.field_names
    infos = [table.field_info(n) for n in names]
    types = [chr(i[0]) for i in infos]
    print("header\t%d\t%02x" % (len(table), code_page))
    for n, i, t in zip(names, infos, types):
        print("field\t%s\t%s\t%d\t%d" % (n.upper(), t, i[1], i[2]))
    rows = [(dbf.is_deleted(r), list(r)) for r in table]
    for kind, want in (("live", False), ("deleted", True)):
        for deleted, values in rows:
            if deleted != want:
                continue
            cells = [fmt(t, i[2], v) for t, i, v in zip(types, infos, values)]
            print("\t".join([kind] + cells))
    table.close()


main()
