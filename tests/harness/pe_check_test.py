#!/usr/bin/python3
"""Proves that pe_check.py catches each kind of fault it exists for.

usage: pe_check_test.py EXE PE_CHECK_ARGS...

EXE must pass the check. Each case damages one thing in a copy of it (a header field, an
import name, a resource's language or bytes) and expects the check to fail naming it.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "pe_check.py")


def field(pe, header, name):
    return getattr(pe, header).get_field_absolute_offset(name)


def put(data, offset, fmt, value):
    struct.pack_into(fmt, data, offset, value)


def resource(pe, rtype, rid):
    """(file offset, size, language entry) of a resource."""
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id != rtype:
            continue
        for n in t.directory.entries:
            if n.id == rid:
                lang = n.directory.entries[0]
                return pe.get_offset_from_rva(lang.data.struct.OffsetToData), lang.data.struct.Size, lang
    raise LookupError(f"resource {rtype}/{rid}")


def replace_once(data, start, end, old, new):
    """Replaces the first occurrence of old within data[start:end] by new (same length)."""
    assert len(old) == len(new)
    at = bytes(data[start:end]).find(old)
    if at < 0:
        raise LookupError(f"{old!r} not found")
    data[start + at:start + at + len(old)] = new


def utf16(s):
    return s.encode("utf-16-le")


def in_version(pe, data, old, new):
    off, size, _ = resource(pe, 16, 1)
    replace_once(data, off, off + size, old, new)


def import_name(pe, data, old, new):
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        if entry.dll.lower() == old.lower():
            off = pe.get_offset_from_rva(entry.struct.Name)
            data[off:off + len(new)] = new
            return
    raise LookupError(old)


def icon_idat_byte(pe, data):
    off, size, _ = resource(pe, 3, 2)
    at = bytes(data[off:off + size]).find(b"IDAT")
    data[off + at + 10] ^= 0x01


def png(size=16, colour=6, interlace=0, alpha=255, extra=b""):
    """A small PNG for the replaced-icon cases; one pixel gets the given alpha."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    channels = 4 if colour == 6 else 3
    rows = []
    for y in range(size):
        row = bytearray([255, 128, 160, 255][:channels] * size)
        if y == size // 2 and channels == 4:
            row[3] = alpha
        rows.append(b"\0" + bytes(row))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def replace_icon(pe, data, rid, image):
    """Puts another PNG into RT_ICON rid, in place (it must not be longer)."""
    off, size, lang = resource(pe, 3, rid)
    assert len(image) <= size
    data[off:off + len(image)] = image
    put(data, lang.data.struct.get_field_absolute_offset("Size"), "<I", len(image))


def group_entry_bits(pe, data):
    off, _, _ = resource(pe, 14, 32512)
    put(data, off + 6 + 6, "<H", 24)  # entry 1, wBitCount


def manifest_byte(pe, data):
    off, _, _ = resource(pe, 24, 1)
    data[off] = ord("\t")


def language(pe, data, rtype, rid, lang_id):
    _, _, lang = resource(pe, rtype, rid)
    put(data, lang.struct.get_field_absolute_offset("Name"), "<I", lang_id)


def fixed_part(pe, data, index, value):
    off, size, _ = resource(pe, 16, 1)
    sig = bytes(data[off:off + size]).find(struct.pack("<I", 0xFEEF04BD))
    put(data, off + sig + 4 * index, "<I", value)


# (what is damaged, how, the text the check must report)
CASES = [
    ("console subsystem", lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "Subsystem"), "<H", 3),
     "subsystem: 0x3"),
    ("checksum left in", lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "CheckSum"), "<I", 0x1234),
     "header checksum"),
    ("not terminal-server aware",
     lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "DllCharacteristics"), "<H", 0x0160),
     "DllCharacteristics"),
    ("no high-entropy ASLR",
     lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "DllCharacteristics"), "<H", 0x8140),
     "DllCharacteristics"),
    ("2 MiB stack", lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "SizeOfStackReserve"), "<Q", 0x200000),
     "stack reserve"),
    ("stack committed in full",
     lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "SizeOfStackCommit"), "<Q", 0x100000),
     "stack commit"),
    ("OS version 5.2", lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "MajorOperatingSystemVersion"), "<H", 5),
     "operating-system version"),
    ("subsystem version 6.1",
     lambda pe, d: put(d, field(pe, "OPTIONAL_HEADER", "MinorSubsystemVersion"), "<H", 1),
     "subsystem version"),
    ("32-bit machine", lambda pe, d: put(d, field(pe, "FILE_HEADER", "Machine"), "<H", 0x14C), "machine"),
    ("compiler runtime DLL", lambda pe, d: import_name(pe, d, b"KERNEL32.dll", b"LIBGCC_S.dll"),
     "non-system libraries: libgcc_s.dll"),
    ("no C runtime", lambda pe, d: import_name(pe, d, b"msvcrt.dll", b"user32.dll"),
     "imports no C runtime"),
    ("system DLL outside the Known DLLs", lambda pe, d: import_name(pe, d, b"KERNEL32.dll", b"dwmapi.dll\0\0"),
     "DLLs that a planted copy could replace: dwmapi.dll"),
    ("icon in German", lambda pe, d: language(pe, d, 3, 4, 1031), "resource 3/4 language: 0x407"),
    ("version block language neutral", lambda pe, d: language(pe, d, 16, 1, 0), "resource 16/1 language"),
    ("icon image damaged", icon_idat_byte, "RT_ICON 2: chunk b'IDAT'"),
    ("24-bit group entry", group_entry_bits, "group icon entry 1"),
    ("translucent pixel", lambda pe, d: replace_icon(pe, d, 2, png(alpha=254)), "RT_ICON 2: not every pixel"),
    ("RGB image", lambda pe, d: replace_icon(pe, d, 2, png(colour=2)), "must be 8-bit RGBA"),
    ("interlaced image", lambda pe, d: replace_icon(pe, d, 2, png(interlace=1)), "interlace 1"),
    ("text chunk", lambda pe, d: replace_icon(pe, d, 2, png(extra=b"\0\0\0\0tEXt" + struct.pack(
        ">I", zlib.crc32(b"tEXt")))), "only IHDR, IDAT and IEND"),
    ("16 px entry holds 24 px", lambda pe, d: replace_icon(pe, d, 2, png(size=24)), "RT_ICON 2 dimensions"),
    ("manifest changed", manifest_byte, "manifest differs"),
    ("file description", lambda pe, d: in_version(pe, d, utf16("Quillory\0"), utf16("Quillorz\0")),
     "string FileDescription"),
    ("string order", lambda pe, d: in_version(pe, d, utf16("CompanyName"), utf16("CompanyNamf")),
     "string keys in order"),
    ("string table code page", lambda pe, d: in_version(pe, d, utf16("000004b0"), utf16("000004e4")),
     "string tables"),
    ("translation code page",
     lambda pe, d: in_version(pe, d, utf16("Translation\0") + b"\0\0" + struct.pack("<HH", 0, 0x4B0),
                              utf16("Translation\0") + b"\0\0" + struct.pack("<HH", 0, 0x4E4)),
     "Translation"),
    ("file version 1.0.1.1", lambda pe, d: fixed_part(pe, d, 3, 0x00010001), "fixed part file version LS"),
    ("FileOS 32-bit Windows only", lambda pe, d: fixed_part(pe, d, 8, 0x4), "fixed part OS"),
    ("debug build flag", lambda pe, d: fixed_part(pe, d, 7, 0x1), "fixed part flags"),
]


def run_check(exe, args):
    p = subprocess.run([sys.executable, CHECK, exe] + args, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    exe, args = sys.argv[1], sys.argv[2:]
    rc, out = run_check(exe, args)
    if rc != 0:
        print(f"the unchanged image must pass:\n{out}")
        return 1
    with open(exe, "rb") as f:
        original = f.read()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        damaged = os.path.join(tmp, "damaged.exe")
        for name, damage, expected in CASES:
            data = bytearray(original)
            damage(pefile.PE(data=original), data)
            with open(damaged, "wb") as f:
                f.write(data)
            rc, out = run_check(damaged, args)
            if rc == 1 and expected in out:
                print(f"ok: {name}: {expected!r} reported")
            else:
                failures += 1
                print(f"FAIL: {name}: exit {rc}, expected a report containing {expected!r}; got:\n{out}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
