#!/usr/bin/env python3
"""Breaks the stub's linker map down by output section, library and input.

Usage: map_breakdown.py MAP [IMAGE] [--top N]
Prints Markdown: image sections (from IMAGE via objdump, when given), bytes
per library per section, and the largest inputs.
"""
import collections
import os
import re
import subprocess
import sys

SECTIONS = ('.text', '.rdata', '.eh_frame', '.data', '.start', '.edata', '.idata', '.rsrc', '.reloc')
ENTRY = re.compile(r'^\s*(\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$')


def library_of(path):
    """The archive (or object group) an input belongs to."""
    m = re.match(r'^(.*?)\(([^)]*)\)$', path)
    if m:
        lib = os.path.basename(m.group(1))
        lib = re.sub(r'^lib', '', re.sub(r'\.a$', '', lib))
        return lib, m.group(2)
    base = os.path.basename(path)
    if '.ltrans' in base:
        return 'stub', 'stub code (optimised at link time)'
    if '/sfx/' in path or 'tarnsfx.dir' in path or base.endswith('.res'):
        return 'stub', base
    if base == 'dll stuff' or path == 'dll':
        return '(linker: import and export tables)', base
    if base.startswith('crt') or base in ('dllargv.o', '_newmode.o'):
        return '(C runtime start-up)', base
    return os.path.basename(os.path.dirname(path)) or base, base


def parse(map_path):
    sizes = collections.defaultdict(int)  # (out, lib, obj) -> bytes
    out = None
    pending = None
    in_memory_map = False
    with open(map_path, errors='replace') as f:
        for line in f:
            if line.startswith('Linker script and memory map'):
                in_memory_map = True
                continue
            if not in_memory_map:
                continue
            if line and not line[0].isspace():
                name = line.split()[0] if line.split() else ''
                out = name if name in SECTIONS or name.startswith('.') else None
                if out == '.eh_fram':
                    out = '.eh_frame'
                pending = None
                continue
            if out is None:
                continue
            stripped = line.strip()
            # A long input-section name stands alone; its address follows.
            if re.match(r'^\S+$', stripped) and not stripped.startswith('0x') and line.startswith(' .') or \
               (re.match(r'^\S+$', stripped) and line.startswith(' ') and not stripped.startswith('0x') and stripped.startswith(('.', '*'))):
                pending = stripped
                continue
            m = ENTRY.match(line)
            if not m:
                pending = None
                continue
            name, _addr, size, path = m.groups()
            if name is None and pending is None:
                continue  # a symbol line
            if path.startswith('load address') or path.startswith('*') or '=' in path:
                continue
            pending = None
            n = int(size, 16)
            if n == 0:
                continue
            lib, obj = library_of(path.strip())
            sizes[(out, lib, obj)] += n
    return sizes


def image_sections(image):
    try:
        dump = subprocess.run(['i686-w64-mingw32-objdump', '-h', image], capture_output=True, text=True,
                              check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    rows = []
    for line in dump.splitlines():
        p = line.split()
        if len(p) >= 7 and p[0].isdigit():
            rows.append((p[1], int(p[2], 16)))
    return rows


def kb(n):
    return f'{n / 1024:.1f}'


def main(argv):
    top = 25
    args = []
    i = 1
    while i < len(argv):
        if argv[i] == '--top':
            top = int(argv[i + 1])
            i += 2
            continue
        args.append(argv[i])
        i += 1
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    sizes = parse(args[0])
    if len(args) > 1:
        size = os.path.getsize(args[1])
        print(f'Image: {size:,} bytes ({kb(size)} KiB)\n')
        print('| section | KiB |')
        print('|---|---:|')
        for name, n in image_sections(args[1]):
            if name == '.bss':
                name = '.bss (no file bytes)'
            print(f'| {name} | {kb(n)} |')
        print()
    per_lib = collections.defaultdict(lambda: collections.defaultdict(int))
    per_obj = collections.defaultdict(int)
    for (out, lib, obj), n in sizes.items():
        if out in ('.bss',):
            continue
        per_lib[lib][out] += n
        per_obj[(lib, obj)] += n
    cols = ['.text', '.rdata', '.eh_frame', '.data', '.start', '.rsrc']
    print('Bytes with file space by library (KiB):\n')
    print('| library | ' + ' | '.join(cols) + ' | all |')
    print('|---|' + '---:|' * (len(cols) + 1))
    for lib, secs in sorted(per_lib.items(), key=lambda kv: -sum(kv[1].values())):
        total = sum(secs.values())
        if total < 256:
            continue
        print(f'| {lib} | ' + ' | '.join(kb(secs.get(c, 0)) for c in cols) + f' | {kb(total)} |')
    print(f'\nLargest {top} inputs (KiB, all sections with file space):\n')
    print('| library | input | KiB |')
    print('|---|---|---:|')
    for (lib, obj), n in sorted(per_obj.items(), key=lambda kv: -kv[1])[:top]:
        print(f'| {lib} | {obj} | {kb(n)} |')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
