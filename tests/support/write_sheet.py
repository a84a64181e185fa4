"""Writes JSON rows (the third argument) as a one-sheet workbook, with a writer that is
not the program's own: python3-xlwt for .xls, python3-odf for .ods, python3-openpyxl for
.xlsx (whose packages name their parts by absolute paths and keep text inline). Numbers stay numbers,
null is an empty cell."""
import json
import sys

path, sheet = sys.argv[1], sys.argv[2]
rows = json.loads(sys.argv[3])
if path.endswith(".xls"):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet(sheet)
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is not None:
                ws.write(r, c, v)
    book.save(path)
elif path.endswith(".xlsx"):
    import openpyxl
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = sheet
    for row in rows:
        ws.append(row)
    book.create_sheet("Other").append(["not", "this", "one"])
    book.save(path)
else:
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableCell, TableRow
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    table = Table(name=sheet)
    for row in rows:
        tr = TableRow()
        for v in row:
            if v is None:
                cell = TableCell()
            elif isinstance(v, (int, float)):
                cell = TableCell(valuetype="float", value=v)
                cell.addElement(P(text=str(v)))
            else:
                cell = TableCell(valuetype="string")
                cell.addElement(P(text=v))
            tr.addElement(cell)
        table.addElement(tr)
    doc.spreadsheet.addElement(table)
    doc.save(path)
