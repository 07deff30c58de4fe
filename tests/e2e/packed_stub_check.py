#!/usr/bin/env python3
"""Checks a packed stub against the image it was packed from.

Usage: packed_stub_check.py LINKED.exe PACKED.exe
Prints one line per fault and exits 1 when there is any.

The packed image must look to the system as the linked one does in memory
(every section at its address with its size and flags, in the same order,
none writable and executable), keep the sections after the loader's byte
for byte (the loader's but for its parameter block), keep the relocations
outside the packed sections and none inside them, end with the resources
and the relocations, and carry a valid checksum.
"""
import lzma
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'sfx'))
import pack_stub  # noqa: E402

SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000


def section_bytes(image, s):
    return bytes(image.data[s.raw_pointer:s.raw_pointer + min(s.raw_size, s.virtual_size)])


def decode(stream, props, size):
    lc, rest = props[0] % 9, props[0] // 9
    filters = [{'id': lzma.FILTER_LZMA1, 'lc': lc, 'lp': rest % 5, 'pb': rest // 5,
                'dict_size': struct.unpack_from('<I', props, 1)[0]}]
    return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(stream, size)


def x86_undone(code, start):
    """liblzma's x86 branch conversion undone (it runs only in a chain)."""
    lzma1 = {'id': lzma.FILTER_LZMA1, 'preset': 0, 'dict_size': 1 << 20}
    stream = lzma.compress(code, format=lzma.FORMAT_RAW, filters=[lzma1])
    chain = [{'id': lzma.FILTER_X86, 'start_offset': start}, lzma1]
    return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=chain).decompress(stream)


# The payload gives back the linked bytes of the packed range (filters
# undone) and their relocations, and the loader's checksum matches them.
def payload_faults(linked, packed, params, start, end):
    (_, _, _, _, image_size, image_stream, reloc_size, reloc_stream, filters, filtered, check, props, _) = params
    first = min(packed.sections, key=lambda s: s.rva)
    payload = bytes(packed.data[first.raw_pointer:first.raw_pointer + image_stream + reloc_stream])
    body = decode(payload[:image_stream], props, image_size)
    if filters & pack_stub.FILTER_X86:
        body = x86_undone(body[:filtered], start) + body[filtered:]
    relocs = decode(payload[image_stream:], props, reloc_size)
    ordered = sorted(linked.sections, key=lambda s: s.rva)
    faults = []
    if body != pack_stub.range_bytes(linked, [s for s in ordered if start <= s.rva < end], start):
        faults.append('the payload does not give back the packed sections')
    inside = [r for r in pack_stub.read_relocations(linked) if start <= r < end]
    if relocs != pack_stub.relocation_blocks(inside):
        faults.append('the payload does not give back the packed sections\' relocations')
    if check != pack_stub.fnv1a(relocs, pack_stub.fnv1a(body)):
        faults.append('the parameter block\'s checksum does not match the payload')
    return faults


def main(linked_path, packed_path):
    faults = []
    with open(linked_path, 'rb') as f:
        linked = pack_stub.Image(f.read())
    with open(packed_path, 'rb') as f:
        packed = pack_stub.Image(f.read())
    shape = lambda img: [(s.name, s.rva, s.virtual_size if s.name != b'.reloc\0\0' else None, s.flags)
                         for s in img.sections]
    if shape(linked) != shape(packed):
        faults.append(f'sections differ in memory: {shape(linked)} / {shape(packed)}')
    for s in packed.sections:
        if s.flags & SCN_MEM_EXECUTE and s.flags & SCN_MEM_WRITE:
            faults.append(f'{s.label()} is writable and executable')
    names = [s.label() for s in sorted(packed.sections, key=lambda s: s.rva)]
    if names[-2:] != ['.rsrc', '.reloc']:
        faults.append(f'the image does not end with .rsrc and .reloc: {names}')
    loader, params_at = pack_stub.find_loader(packed)
    _, start, end = pack_stub.packed_sections(packed, loader)
    params = pack_stub.PARAMS.unpack_from(packed.data, params_at)
    if params[1] != packed.opt_u32(pack_stub.OPT_IMAGE_BASE) or params[2:4] != (start, end - start):
        faults.append(f'parameter block {params[1:4]} does not describe the packed range {start:#x}-{end:#x}')
    for a, b in zip(linked.sections, packed.sections):
        if start <= a.rva < end or a.name == b'.reloc\0\0':
            continue
        before, after = bytearray(section_bytes(linked, a)), bytearray(section_bytes(packed, b))
        if a.rva == loader.rva:
            at = params_at - b.raw_pointer
            before[at:at + pack_stub.PARAMS.size] = after[at:at + pack_stub.PARAMS.size]
        if before != after:
            faults.append(f'{a.label()} changed')
    faults += payload_faults(linked, packed, params, start, end)
    fixups = pack_stub.read_relocations(linked)
    kept = pack_stub.read_relocations(packed)
    if [r for r in kept if start <= r < end]:
        faults.append('relocations inside the packed sections are left to the system')
    if kept != [r for r in fixups if not start <= r < end]:
        faults.append('relocations outside the packed sections were lost')
    stored = packed.opt_u32(pack_stub.OPT_CHECKSUM)
    expected = pack_stub.checksum(packed.data, packed.opt + pack_stub.OPT_CHECKSUM)
    if stored != expected:
        faults.append(f'checksum {stored:#x}, expected {expected:#x}')
    for fault in faults:
        print(f'{packed_path}: {fault}')
    return 1 if faults else 0


if __name__ == '__main__':
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
