"""What independent readers make of an Excel workbook, for the Excel reader's
tests. `book FILE OUT` writes the workbook's "Book" stream (olefile) to OUT;
`cells FILE` prints one line per cell that xlrd reads: sheet, row, column,
xlrd's cell type, the value and the number format, tab-separated (a date
cell's value as xlrd's xldate_as_tuple, year-month-day hour:minute:second)."""
import sys

import olefile
import xlrd


def main():
    if sys.argv[1] == "book":
        with olefile.OleFileIO(sys.argv[2]) as ole:
            data = ole.openstream("Book").read()
        with open(sys.argv[3], "wb") as out:
            out.write(data)
        return
    book = xlrd.open_workbook(sys.argv[2], formatting_info=True)
    for s in range(book.nsheets):
        sheet = book.sheet_by_index(s)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_DATE:
                    t = xlrd.xldate_as_tuple(value, book.datemode)
                    value = "%04d-%02d-%02d %02d:%02d:%02d" % t
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    value = repr(value)
                print("%d\t%d\t%d\t%d\t%s\t%s" % (s, r, c, cell.ctype, value, fmt))


main()
