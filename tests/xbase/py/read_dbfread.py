"""Reads a table with dbfread (an independent reader) and prints it in a line format.

Output, tab separated:
  header <record count> <code-page byte in hex>
  field <name> <type> <length> <decimals>
  live|deleted <value>...   one line per row, live rows first, each group in file order
Texts are decoded as CP949 with strict errors, numbers printed with the field's decimals, dates as
yyyy-mm-dd, logicals as T, F or ? (blank); a blank number or date prints as an empty value.
"""
import sys

from dbfread import DBF


def fmt(field, value):
    if value is None:
        return "?" if field.type == "L" else ""
    if field.type == "N":
        if field.decimal_count:
            return "%.*f" % (field.decimal_count, value)
        return str(int(value))
    if field.type == "D":
        return value.isoformat()
    if field.type == "L":
        return "T" if value else "F"
    return str(value)


def main():
    table = DBF(sys.argv[1], encoding="cp949", char_decode_errors="strict", load=True)
    print("header\t%d\t%02x" % (table.header.numrecords, table.header.language_driver))
    for f in table.fields:
        print("field\t%s\t%s\t%d\t%d" % (f.name, f.type, f.length, f.decimal_count))
    for kind, rows in (("live", table.records), ("deleted", table.deleted)):
        for rec in rows:
            print("\t".join([kind] + [fmt(f, rec[f.name]) for f in table.fields]))


main()
