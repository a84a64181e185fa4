"""Prints the cells of a spreadsheet as JSON rows, read by an independent reader:
xlrd for .xls, openpyxl for .xlsx. Numbers come out as numbers, text as text."""
import json
import sys

path = sys.argv[1]
rows = []
if path.endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        rows.append([c.value if c.ctype != xlrd.XL_CELL_EMPTY else None for c in sheet.row(r)])
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    for row in sheet.iter_rows(values_only=True):
        rows.append([v.isoformat(sep=" ") if hasattr(v, "isoformat") else v for v in row])
json.dump(rows, sys.stdout, ensure_ascii=False)
