#!/usr/bin/env python3
"""Packs the linked stub image into the shipped tarnsfx.exe.

Usage: pack_stub.py LINKED.exe OUT.exe [--payload-base ADDRESS]

The sections before the loader's (the stub's code and data, contiguous in
memory) keep their addresses, sizes and flags; their file bytes become one
payload, the raw data of the first of them: the packed range's bytes as raw
LZMA (its code through the x86 branch conversion first, when that makes it
smaller), then the base relocations that land in it, as raw LZMA too. The
loader (sfx/loader/stub_loader.c) unpacks them at start. Every section after it
(export and import tables, resources, relocations) stays as it is, so that
the system still binds the imports, the export table still names every
member, and the resources can still be read and rewritten; the image's own
relocation table keeps only what lies outside the packed range.

--payload-base writes the packed sections' addresses for another base than
the header's (a copy for tests): loaded at its header's base, the copy's
loader finds its payload recorded for elsewhere and applies the payload's
relocations, as it does whenever the system moves the image. (Wine loads a
program at the base its header asks for, and refuses to start one that
cannot go there, so a copy the system must move cannot be run there.)

A failure says what failed and leaves no OUT.exe behind.
"""
import lzma
import os
import struct
import sys

MARKER = b'TarnSfxLoaderPrm'  # TARN_LOADER_MARKER, sfx/loader/stub_loader.h
PARAMS = struct.Struct('<16s10I5s3s')  # TarnLoaderParams
PROPS_SIZE = 5
FILTER_X86 = 1  # TARN_LOADER_FILTER_X86

DOS_LFANEW = 0x3C
FILE_HEADER_SIZE = 20
OPT_MAGIC_PE32 = 0x10B
OPT_IMAGE_BASE = 28
OPT_SECTION_ALIGNMENT = 32
OPT_FILE_ALIGNMENT = 36
OPT_SIZE_OF_IMAGE = 56
OPT_SIZE_OF_HEADERS = 60
OPT_CHECKSUM = 64
OPT_DIRECTORY_COUNT = 92
OPT_DIRECTORIES = 96
DIR_SECURITY = 4
DIR_BASERELOC = 5
SECTION_HEADER = struct.Struct('<8sIIIIIIHHI')

SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000
REL_ABSOLUTE = 0
REL_HIGHLOW = 3
PAGE = 0x1000

# lc/lp/pb tried, smallest result kept (the stub's code and data: x86
# instructions, texts and tables; liblzma takes lc + lp <= 4).
LZMA_CHOICES = [(lc, lp, pb) for lc in (0, 1, 2, 3) for lp in (0, 1, 2) for pb in (0, 2) if lc + lp <= 4]


class PackError(Exception):
    pass


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Section:
    def __init__(self, raw):
        (self.name, self.virtual_size, self.rva, self.raw_size, self.raw_pointer, self.relocs_pointer,
         self.lines_pointer, self.relocs_count, self.lines_count, self.flags) = SECTION_HEADER.unpack(raw)

    def pack(self):
        return SECTION_HEADER.pack(self.name, self.virtual_size, self.rva, self.raw_size, self.raw_pointer,
                                   self.relocs_pointer, self.lines_pointer, self.relocs_count,
                                   self.lines_count, self.flags)

    def label(self):
        return self.name.rstrip(b'\0').decode('ascii', 'replace')

    def span(self):
        return max(self.virtual_size, self.raw_size)


class Image:
    """A PE32 image: its bytes, the optional header's place, the sections."""

    def __init__(self, data):
        self.data = bytearray(data)
        if len(data) < 0x40 or data[:2] != b'MZ':
            raise PackError('not an executable image (no MZ header)')
        self.pe = struct.unpack_from('<I', data, DOS_LFANEW)[0]
        if data[self.pe:self.pe + 4] != b'PE\0\0':
            raise PackError('not an executable image (no PE header)')
        count, opt_size = struct.unpack_from('<H12xH', data, self.pe + 6)
        self.opt = self.pe + 4 + FILE_HEADER_SIZE
        if struct.unpack_from('<H', data, self.opt)[0] != OPT_MAGIC_PE32:
            raise PackError('not a 32-bit image')
        self.table = self.opt + opt_size
        self.sections = [Section(data[self.table + i * SECTION_HEADER.size:self.table + (i + 1) * SECTION_HEADER.size])
                         for i in range(count)]

    def u32(self, at):
        return struct.unpack_from('<I', self.data, at)[0]

    def opt_u32(self, field):
        return self.u32(self.opt + field)

    def set_opt_u32(self, field, value):
        struct.pack_into('<I', self.data, self.opt + field, value)

    def directory(self, index):
        return struct.unpack_from('<II', self.data, self.opt + OPT_DIRECTORIES + 8 * index)

    def set_directory(self, index, rva, size):
        struct.pack_into('<II', self.data, self.opt + OPT_DIRECTORIES + 8 * index, rva, size)

    def section_of(self, rva):
        for s in self.sections:
            if s.rva <= rva < s.rva + s.span():
                return s
        return None

    def offset_of(self, rva, size):
        s = self.section_of(rva)
        if s is None or rva + size > s.rva + min(s.raw_size, s.span()):
            raise PackError(f'address {rva:#x} has no file bytes')
        return s.raw_pointer + rva - s.rva


def read_relocations(image):
    """Every 32-bit fixup's address; padding entries dropped."""
    rva, size = image.directory(DIR_BASERELOC)
    if rva == 0 or size == 0:
        raise PackError('the image has no base relocations')
    at = image.offset_of(rva, size)
    end = at + size
    fixups = []
    while at < end:
        if end - at < 8:
            raise PackError('base relocations end inside a block header')
        page, block = struct.unpack_from('<II', image.data, at)
        if block < 8 or block % 2 or at + block > end:
            raise PackError(f'base relocation block at {at:#x} has size {block}')
        for (entry,) in struct.iter_unpack('<H', image.data[at + 8:at + block]):
            kind, offset = entry >> 12, entry & 0xFFF
            if kind == REL_ABSOLUTE:
                continue
            if kind != REL_HIGHLOW:
                raise PackError(f'base relocation of type {kind} at {page + offset:#x}')
            fixups.append(page + offset)
        at += block
    return sorted(set(fixups))


def relocation_blocks(fixups):
    """Base-relocation blocks for the given addresses, one per page."""
    out = bytearray()
    pages = {}
    for rva in fixups:
        pages.setdefault(rva & ~(PAGE - 1), []).append(rva & (PAGE - 1))
    for page in sorted(pages):
        entries = [(REL_HIGHLOW << 12) | off for off in pages[page]]
        if len(entries) % 2:
            entries.append(REL_ABSOLUTE << 12)
        out += struct.pack('<II', page, 8 + 2 * len(entries))
        out += struct.pack(f'<{len(entries)}H', *entries)
    return bytes(out)


def rebase(image, fixups, new_base):
    """The addresses at the given fixups written for new_base instead."""
    if new_base % 0x10000:
        raise PackError(f'base {new_base:#x} is not a multiple of 64 KiB')
    delta = (new_base - image.opt_u32(OPT_IMAGE_BASE)) & 0xFFFFFFFF
    for rva in fixups:
        at = image.offset_of(rva, 4)
        struct.pack_into('<I', image.data, at, (image.u32(at) + delta) & 0xFFFFFFFF)


def find_loader(image):
    """The loader's section and the file offset of its parameter block."""
    found = []
    for s in image.sections:
        raw = bytes(image.data[s.raw_pointer:s.raw_pointer + s.raw_size]) if s.raw_size else b''
        at = raw.find(MARKER)
        while at >= 0:
            found.append((s, s.raw_pointer + at))
            at = raw.find(MARKER, at + 1)
    if len(found) != 1:
        raise PackError(f'{len(found)} loader parameter blocks in the image (expected 1: built without the loader?)')
    return found[0]


def packed_sections(image, loader):
    """The sections below the loader in memory: contiguous, from the first."""
    ordered = sorted(image.sections, key=lambda s: s.rva)
    packed = [s for s in ordered if s.rva < loader.rva]
    if not packed:
        raise PackError('nothing lies before the loader section')
    align = image.opt_u32(OPT_SECTION_ALIGNMENT)
    for a, b in zip(packed, packed[1:] + [loader]):
        if align_up(a.rva + a.span(), align) != b.rva:
            raise PackError(f'{a.label()} and {b.label()} are not contiguous')
    start = packed[0].rva
    end = loader.rva
    # The system reads every directory before the loader runs.
    for index in range(image.opt_u32(OPT_DIRECTORY_COUNT)):
        rva, size = image.directory(index)
        if index != DIR_SECURITY and size and rva < end and rva + size > start:
            raise PackError(f'data directory {index} lies in the packed sections')
    return packed, start, end


def range_bytes(image, packed, start):
    """The packed range as the system would map it, without the zeros at its end."""
    end = max((s.rva + min(s.raw_size, s.virtual_size) for s in packed if s.raw_size), default=start)
    out = bytearray(end - start)
    for s in packed:
        n = min(s.raw_size, s.virtual_size)
        out[s.rva - start:s.rva - start + n] = image.data[s.raw_pointer:s.raw_pointer + n]
    return bytes(out)


def x86_converted(code, start):
    """The code with the x86 branch conversion applied (the encoding
    direction; the loader undoes it). liblzma applies it only in a filter
    chain, so the chain's LZMA stage is undone again at once."""
    lzma1 = {'id': lzma.FILTER_LZMA1, 'preset': 0, 'dict_size': 1 << 20}
    chain = [{'id': lzma.FILTER_X86, 'start_offset': start}, lzma1]
    stream = lzma.compress(code, format=lzma.FORMAT_RAW, filters=chain)
    out = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[lzma1]).decompress(stream)
    if len(out) != len(code):
        raise PackError('the x86 branch conversion changed the size of the code')
    return out


def code_size(packed, start):
    """Bytes from the start of the range to the end of its last code section."""
    ends = [s.rva + min(s.raw_size, s.virtual_size) - start for s in packed if s.flags & SCN_MEM_EXECUTE and s.raw_size]
    return max(ends, default=0)


def lzma_filters(lc, lp, pb, dict_size):
    return [{'id': lzma.FILTER_LZMA1, 'preset': 9 | lzma.PRESET_EXTREME, 'dict_size': dict_size,
             'lc': lc, 'lp': lp, 'pb': pb}]


def compress(streams):
    """All streams with the one choice of lc/lp/pb that makes them smallest."""
    dict_size = 1 << max(12, max(len(s) for s in streams).bit_length())
    best = None
    for lc, lp, pb in LZMA_CHOICES:
        filters = lzma_filters(lc, lp, pb, dict_size)
        out = [lzma.compress(s, format=lzma.FORMAT_RAW, filters=filters) for s in streams]
        if best is None or sum(map(len, out)) < sum(map(len, best[1])):
            best = (bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack('<I', dict_size), out)
    return best


def fnv1a(data, value=0x811C9DC5):
    for byte in data:
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return value


def checksum(data, field_at):
    total = 0
    padded = bytes(data) + b'\0' * (len(data) % 2)
    for i, (word,) in enumerate(struct.iter_unpack('<H', padded)):
        if i * 2 in (field_at, field_at + 2):
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def lay_out(image, packed, payload, kept_relocs):
    """The new file: headers, the payload as the first packed section's raw
    data, then every other section's raw data in the old order."""
    file_align = image.opt_u32(OPT_FILE_ALIGNMENT)
    section_align = image.opt_u32(OPT_SECTION_ALIGNMENT)
    reloc_rva, _ = image.directory(DIR_BASERELOC)
    reloc_section = image.section_of(reloc_rva)
    if reloc_section is None or reloc_section.rva != reloc_rva or reloc_section is not max(
            image.sections, key=lambda s: s.rva):
        raise PackError('the base relocations are not a section of their own at the end of the image')
    last_raw = max(s.raw_pointer + s.raw_size for s in image.sections)
    if last_raw != len(image.data):
        raise PackError('data after the last section')
    if image.directory(DIR_SECURITY)[1]:
        raise PackError('the image is signed')
    first = packed[0]
    contents = {}
    for s in image.sections:
        contents[id(s)] = bytes(image.data[s.raw_pointer:s.raw_pointer + s.raw_size])
    contents[id(first)] = payload
    contents[id(reloc_section)] = kept_relocs
    reloc_section.virtual_size = len(kept_relocs)
    image.set_directory(DIR_BASERELOC, reloc_rva, len(kept_relocs))
    out = bytearray(image.data[:image.opt_u32(OPT_SIZE_OF_HEADERS)])
    for s in sorted(image.sections, key=lambda s: (s.raw_pointer, s.rva)):
        body = contents[id(s)]
        if s in packed and s is not first or not body:
            s.raw_pointer = s.raw_size = 0
            continue
        s.raw_pointer = len(out)
        s.raw_size = align_up(len(body), file_align)
        out += body + b'\0' * (s.raw_size - len(body))
    if first.raw_size > align_up(first.virtual_size, section_align):
        raise PackError(f'the payload ({len(payload)} bytes) does not fit in {first.label()}')
    for i, s in enumerate(image.sections):
        if s.flags & SCN_MEM_EXECUTE and s.flags & SCN_MEM_WRITE:
            raise PackError(f'{s.label()} would be writable and executable')
        out[image.table + i * SECTION_HEADER.size:image.table + (i + 1) * SECTION_HEADER.size] = s.pack()
    image_end = max(s.rva + max(s.virtual_size, s.raw_size) for s in image.sections)
    struct.pack_into('<I', out, image.opt + OPT_SIZE_OF_IMAGE, align_up(image_end, section_align))
    return out


def pack(data, payload_base=None):
    image = Image(data)
    fixups = read_relocations(image)
    loader, params_at = find_loader(image)
    if any(PARAMS.unpack_from(image.data, params_at)[1:-2]):
        raise PackError('the image is packed already')
    packed, start, end = packed_sections(image, loader)
    inside = [r for r in fixups if start <= r < end]
    outside = [r for r in fixups if not start <= r < end]
    if any(r + 4 > end for r in inside):
        raise PackError('a relocation straddles the end of the packed sections')
    linked_base = image.opt_u32(OPT_IMAGE_BASE)
    if payload_base is not None:
        rebase(image, inside, payload_base)
        linked_base = payload_base
    body = range_bytes(image, packed, start)
    relocs = relocation_blocks(inside)
    # With the x86 branch conversion over the code, or without, whichever
    # is smaller.
    filtered = code_size(packed, start)
    converted = x86_converted(body[:filtered], start) + body[filtered:]
    props, (image_stream, reloc_stream) = compress([body, relocs])
    x86_props, (x86_stream, x86_reloc_stream) = compress([converted, relocs])
    filters = 0
    if len(x86_stream) + len(x86_reloc_stream) < len(image_stream) + len(reloc_stream):
        props, image_stream, reloc_stream, filters = x86_props, x86_stream, x86_reloc_stream, FILTER_X86
    else:
        filtered = 0
    payload = image_stream + reloc_stream
    if len(payload) > len(body):
        raise PackError('the payload is larger than what it unpacks to')
    params = PARAMS.pack(MARKER, linked_base, start, end - start, len(body), len(image_stream),
                         len(relocs), len(reloc_stream), filters, filtered, fnv1a(relocs, fnv1a(body)), props,
                         b'\0' * 3)
    params_rva = loader.rva + params_at - loader.raw_pointer
    image.data[params_at:params_at + PARAMS.size] = params
    if params_at + PARAMS.size > loader.raw_pointer + loader.raw_size or image.section_of(params_rva) is not loader:
        raise PackError('the parameter block runs past the loader section')
    out = lay_out(image, packed, payload, relocation_blocks(outside))
    struct.pack_into('<I', out, image.opt + OPT_CHECKSUM, checksum(out, image.opt + OPT_CHECKSUM))
    return bytes(out), len(body), len(payload)


def main(argv):
    args = argv[1:]
    payload_base = None
    if '--payload-base' in args:
        at = args.index('--payload-base')
        try:
            payload_base = int(args[at + 1], 0)
        except (IndexError, ValueError):
            print(__doc__, file=sys.stderr)
            return 2
        del args[at:at + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source, target = args
    tmp = target + '.packing'
    try:
        with open(source, 'rb') as f:
            data = f.read()
        out, unpacked, payload = pack(data, payload_base)
        with open(tmp, 'wb') as f:
            f.write(out)
        os.chmod(tmp, os.stat(source).st_mode & 0o777)
        os.replace(tmp, target)
    except (OSError, PackError, lzma.LZMAError) as e:
        print(f'pack_stub: {source}: {e}', file=sys.stderr)
        # The build packs over the linker's output: an image left there
        # unpacked would pass for the packed one at the next build.
        for leftover in (tmp, target):
            if os.path.exists(leftover) and os.path.abspath(leftover) != os.path.abspath(source):
                os.remove(leftover)
        return 1
    print(f'pack_stub: {os.path.basename(target)}: {len(data):,} -> {len(out):,} bytes '
          f'({unpacked:,} bytes of code and data in a payload of {payload:,})')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
