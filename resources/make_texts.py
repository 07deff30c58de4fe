#!/usr/bin/env python3
"""Packs each language's string table into one deflated resource.

Usage: make_texts.py IDS_HEADER OUT_DIR LANGUAGE_RC...
Reads the STRINGTABLE entries of every ui/<language>.rc (identifiers from
IDS_HEADER) and writes OUT_DIR/texts_<language>.bin and OUT_DIR/texts.rc,
which puts each file in as RCDATA IDR_TEXTS in its language. The stub reads
them through sfxfw::LoadResString.

A file: the length of the table (4 bytes, little-endian), then the table
as raw deflate. The table: one entry per string, in identifier order, of
UTF-16LE units: the identifier, the text's length, the text.
"""
import os
import re
import struct
import sys

from packed_resource import deflate_packed, write_if_changed

# The LANGUAGE statements of the language files, as numbers.
PRIMARY = {'LANG_ENGLISH': 0x09, 'LANG_GERMAN': 0x07, 'LANG_SPANISH': 0x0a, 'LANG_FRENCH': 0x0c,
           'LANG_PORTUGUESE': 0x16, 'LANG_JAPANESE': 0x11, 'LANG_CHINESE': 0x04}
SUB = {'SUBLANG_NEUTRAL': 0x00, 'SUBLANG_DEFAULT': 0x01, 'SUBLANG_ENGLISH_US': 0x01,
       'SUBLANG_CHINESE_SIMPLIFIED': 0x02}
ESCAPES = {'n': '\n', 't': '\t', '\\': '\\', '"': '"'}


def read_ids(header):
    ids = {}
    for m in re.finditer(r'^#define\s+(IDS_\w+)\s+(\d+)\s*$', open(header, encoding='utf-8').read(), re.M):
        ids[m.group(1)] = int(m.group(2))
    return ids


def unquote(literal, where):
    """The text of a resource-script string: "" is a quote, \\n a new line."""
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c == '"' and literal[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == '\\':
            nxt = literal[i + 1:i + 2]
            if nxt not in ESCAPES:
                sys.exit(f'{where}: unknown escape \\{nxt}')
            out.append(ESCAPES[nxt])
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def read_language(path, ids):
    text = open(path, encoding='utf-8').read()
    m = re.search(r'^LANGUAGE\s+(\w+)\s*,\s*(\w+)', text, re.M)
    if not m or m.group(1) not in PRIMARY or m.group(2) not in SUB:
        sys.exit(f'{path}: no LANGUAGE statement this script knows')
    strings = {}
    for table in re.findall(r'^STRINGTABLE\s*\nBEGIN\s*\n(.*?)^END', text, re.M | re.S):
        for line in table.splitlines():
            if not line.strip() or line.strip().startswith('//'):
                continue
            e = re.match(r'^\s+(IDS_\w+)\s+"((?:[^"\\]|\\.|"")*)"\s*$', line)
            if not e:
                sys.exit(f'{path}: cannot read string-table line: {line.strip()}')
            name = e.group(1)
            if name not in ids:
                sys.exit(f'{path}: {name} is not in the identifiers')
            if ids[name] in strings:
                sys.exit(f'{path}: {name} twice')
            strings[ids[name]] = unquote(e.group(2), f'{path}: {name}')
    return m.group(1), m.group(2), strings


def pack(strings):
    table = bytearray()
    for nid in sorted(strings):
        units = strings[nid].encode('utf-16le')
        table += struct.pack('<HH', nid, len(units) // 2) + units
    return deflate_packed(table)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    ids = read_ids(argv[1])
    out_dir = argv[2]
    os.makedirs(out_dir, exist_ok=True)
    script = ['// Written by resources/make_texts.py: each language\'s texts, deflated.']
    for path in argv[3:]:
        lang = os.path.splitext(os.path.basename(path))[0]
        primary, sub, strings = read_language(path, ids)
        name = f'texts_{lang}.bin'
        data = pack(strings)
        write_if_changed(os.path.join(out_dir, name), data)
        script += [f'LANGUAGE {primary}, {sub}', f'IDR_TEXTS RCDATA "{name}"']
    write_if_changed(os.path.join(out_dir, 'texts.rc'), '\n'.join(script) + '\n')


if __name__ == '__main__':
    main(sys.argv)
