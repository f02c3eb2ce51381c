"""Writes a table with the dbf package (an independent writer) and prints what it wrote.

The table is dBase III with the CP949 code page. Output, tab separated, one line per row in file
order: live|deleted, then each value (texts as given, numbers with the field's decimals, dates
yyyy-mm-dd or empty, logicals T/F).
"""
import datetime
import sys

import dbf

LAYOUT = "NAME C(20); QTY N(9,2); CNT N(5,0); DAY D; OK L"
DECIMALS = (None, 2, 0, None, None)
ROWS = [
    ("동양레미콘 현장", -1234.56, 42, datetime.date(2024, 2, 29), True),
    ("plain ascii", 0.5, -7, datetime.date(1999, 12, 31), False),
    ("삭제된 행", 3.0, 0, None, True),
    ("마지막", 99999.99, 99999, datetime.date(2000, 1, 1), False),
]
DELETED = {2}


def fmt(value, decimals):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, datetime.date):
        return value.isoformat()
    if decimals is not None:
        return "%.*f" % (decimals, value)
    return str(value)


def main():
    table = dbf.Table(sys.argv[1], LAYOUT, codepage="cp949", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in ROWS:
        table.append(row)
    for i in DELETED:
        dbf.delete(table[i])
    table.close()
    for i, row in enumerate(ROWS):
        kind = "deleted" if i in DELETED else "live"
        print("\t".join([kind] + [fmt(v, d) for v, d in zip(row, DECIMALS)]))


main()
