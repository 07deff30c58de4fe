#!/usr/bin/env python3
"""Packs the compiled dialog templates into deflated resources.

Usage: make_dialogs.py DIALOGS_RES OUT_DIR
Reads every dialog template (RT_DIALOG) of DIALOGS_RES (a resource file the
resource compiler wrote with -O res) and writes OUT_DIR/dialog_<id>_<lang>.bin
and OUT_DIR/packed_dialogs.rc, which puts each file in as resource <id> of type
RT_PACKED_DIALOG (resources/resource_ids.h) in the template's language. The
stub reads them through sfxfw::LoadDialogTemplate.

A file: the template's length (4 bytes, little-endian), then the template as
raw deflate.
"""
import os
import struct
import sys

from packed_resource import deflate_packed, write_if_changed

RT_DIALOG = 5


def read_name(data, at):
    if struct.unpack_from('<H', data, at)[0] == 0xFFFF:
        return struct.unpack_from('<H', data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from('<H', data, end)[0] != 0:
        end += 2
    return data[at:end].decode('utf-16le'), end + 2


def read_resources(data):
    at = 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from('<II', data, at)
        kind, name_at = read_name(data, at + 8)
        name, after = read_name(data, name_at)
        after = (after + 3) & ~3
        language = struct.unpack_from('<H', data, after + 6)[0]
        yield kind, name, language, data[at + header:at + header + size]
        at = (at + header + size + 3) & ~3


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    out_dir = argv[2]
    os.makedirs(out_dir, exist_ok=True)
    # Included by tarnsfx.rc, after resource_ids.h (RT_PACKED_DIALOG).
    script = ['// Written by resources/make_dialogs.py: the dialog templates, deflated.']
    found = 0
    for kind, name, language, template in read_resources(open(argv[1], 'rb').read()):
        if kind != RT_DIALOG:
            continue
        if not isinstance(name, int):
            sys.exit(f'{argv[1]}: dialog "{name}" has no number')
        file_name = f'dialog_{name}_{language:04x}.bin'
        write_if_changed(os.path.join(out_dir, file_name), deflate_packed(template))
        script += [f'LANGUAGE {language & 0x3FF}, {language >> 10}',
                   f'{name} RT_PACKED_DIALOG "{file_name}"']
        found += 1
    if found == 0:
        sys.exit(f'{argv[1]}: no dialog templates')
    write_if_changed(os.path.join(out_dir, 'packed_dialogs.rc'), ('\n'.join(script) + '\n').encode('utf-8'))


if __name__ == '__main__':
    main(sys.argv)
