"""The stub's packed resources: a 4-byte little-endian length, then the
bytes as raw deflate (the stub's LoadPacked reads them). Shared by
make_texts.py and make_dialogs.py."""
import os
import struct
import zlib


def deflate_packed(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    return struct.pack('<I', len(data)) + packer.compress(bytes(data)) + packer.flush()


def write_if_changed(path, data):
    """Writes only a change, so that the build does not redo what depends on it."""
    if isinstance(data, str):
        data = data.encode('utf-8')
    if not os.path.exists(path) or open(path, 'rb').read() != data:
        open(path, 'wb').write(data)
