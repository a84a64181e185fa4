#!/usr/bin/env python3
"""Writes a small BIFF8 workbook inside an OLE compound file, as spreadsheet programs save
.xls files: the fixture for reading workbooks that the program did not write itself.

Usage: make_biff8.py OUT.xls"""
import struct
import sys

SECTOR = 512


def record(kind, body):
    return struct.pack('<HH', kind, len(body)) + body


def text(s):
    # BIFF8 unicode string: character count, flags (1 = UTF-16LE), characters.
    return struct.pack('<HB', len(s), 1) + s.encode('utf-16-le')


def workbook(rows):
    strings = []
    for cells in rows:
        for v in cells:
            if isinstance(v, str) and v and v not in strings:
                strings.append(v)
    sheet = [record(0x0809, struct.pack('<HHHHII', 0x0600, 0x0010, 0, 0, 0, 6)),
             record(0x0200, struct.pack('<IIHHH', 0, len(rows), 0, max(len(r) for r in rows), 0))]
    for r, cells in enumerate(rows):
        for c, v in enumerate(cells):
            if v == '':
                continue  # an empty cell is not written at all
            if isinstance(v, str):
                sheet.append(record(0x00FD, struct.pack('<HHHI', r, c, 15, strings.index(v))))
            else:
                sheet.append(record(0x0203, struct.pack('<HHHd', r, c, 15, float(v))))
    sheet.append(record(0x000A, b''))
    sheet = b''.join(sheet)

    def globals_part(offset):
        name = 'Lines'
        parts = [record(0x0809, struct.pack('<HHHHII', 0x0600, 0x0005, 0, 0, 0, 6)),
                 record(0x0042, struct.pack('<H', 1200))]
        parts += [record(0x00E0, bytes(20))] * 16
        parts.append(record(0x0085, struct.pack('<IBB', offset, 0, 0)
                            + struct.pack('<BB', len(name), 0) + name.encode('latin-1')))
        parts.append(record(0x00FC, struct.pack('<II', len(strings), len(strings))
                            + b''.join(text(t) for t in strings)))
        parts.append(record(0x000A, b''))
        return b''.join(parts)

    size = len(globals_part(0))
    return globals_part(size) + sheet


def compound(stream):
    # Above the mini stream's cut-off (4096 bytes, which some readers count in), so it
    # lives in ordinary sectors.
    stream = stream.ljust(max(4096 + SECTOR, (len(stream) + SECTOR - 1) // SECTOR * SECTOR), b'\0')
    data_sectors = len(stream) // SECTOR
    # Sector 0: FAT, sector 1: directory, then the stream.
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    for i in range(data_sectors):
        fat.append(2 + i + 1 if i + 1 < data_sectors else 0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (SECTOR // 4 - len(fat))
    header = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16
    header += struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
    header += struct.pack('<IIIIIIIII', 0, 1, 1, 0, 0x1000, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    header += struct.pack('<I', 0) + struct.pack('<I', 0xFFFFFFFF) * 108
    assert len(header) == SECTOR

    def entry(name, kind, start, size, child=0xFFFFFFFF):
        encoded = (name + '\0').encode('utf-16-le')
        return (encoded.ljust(64, b'\0') + struct.pack('<HBB', len(encoded), kind, 1)
                + struct.pack('<III', 0xFFFFFFFF, 0xFFFFFFFF, child) + b'\0' * 16
                + struct.pack('<I', 0) + b'\0' * 16 + struct.pack('<III', start, size, 0))
    directory = (entry('Root Entry', 5, 0xFFFFFFFE, 0, child=1)
                 + entry('Workbook', 2, 2, len(stream)))
    directory = directory.ljust(SECTOR, b'\0')
    return header + struct.pack('<%dI' % (SECTOR // 4), *fat) + directory + stream


ROWS = [['Code', 'Name', 'Quantity', 'Price', 'Memo'],
        ['tea', '绿茶', 3, 9.5, 'first'],
        ['pot', 'Teapot', 1, 30, '']]

if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as out:
        out.write(compound(workbook(ROWS)))
