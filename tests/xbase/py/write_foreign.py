"""Writes tables of kinds other than the plant's with the dbf package, into the folder given:

  memo3.dbf (+ memo3.dbt)  dBase III with a memo field (version 0x83)
  vfp.dbf (+ vfp.fpt)      Visual FoxPro with a memo field (version 0x30)
  cp1252.dbf               dBase III marked with the cp1252 code page (byte 0x03)
"""
import os
import sys

import dbf


def write(path, layout, dbf_type, codepage, rows):
    table = dbf.Table(path, layout, dbf_type=dbf_type, codepage=codepage)
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()


def main():
    folder = sys.argv[1]
    write(os.path.join(folder, "memo3.dbf"), "NAME C(10); NOTE M", "db3", "cp949",
          [("동양", "메모 파일에 있는 긴 글")])
    write(os.path.join(folder, "vfp.dbf"), "NAME C(10); NOTE M", "vfp", "cp949",
          [("abc", "memo text")])
    write(os.path.join(folder, "cp1252.dbf"), "NAME C(20)", "db3", "cp1252",
          [("Müller Größe",)])


main()
