#!/usr/bin/python3
"""Checks a built Windows program's image: header fields, imports and every resource.

usage: pe_check.py EXE --icons DIR --manifest FILE --product NAME --version X.Y.Z
                   --publisher NAME --year YYYY

DIR holds icon-<N>.png for the icon group's sizes; the RT_ICON resources must be those
files byte for byte. Every fault is reported (one line each) before the exit status 1.
"""

import argparse
import os
import struct
import sys

import pefile

import png_rgba

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033
GROUP_ICON_ID = 32512
GROUP_SIZES = (32, 16, 24, 48, 64, 256)
MANIFEST_BYTES = 334
STRING_KEYS = ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "ProductName",
               "ProductVersion")

# Operating-system libraries only. The C runtime is msvcrt.dll (the toolchain's C++ runtime
# is built on it) or the Universal CRT's contract libraries; never both.
#
# A static import is resolved before any code of ours runs, by the loader's ordinary search,
# the program's own folder first: only Known DLLs (always taken from the system), API sets,
# and comctl32 (the side-by-side copy the manifest names) are safe there. Other system DLLs
# (dwmapi.dll, say) may only be delay-loaded, after the program has narrowed its search path.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll",
    "comctl32.dll", "shell32.dll", "shlwapi.dll", "advapi32.dll", "ntdll.dll",
    "api-ms-win-core-synch-l1-2-0.dll",
}
DELAY_LOADED_DLLS = {"dwmapi.dll", "bcryptprimitives.dll"}
UCRT_DLLS = {f"api-ms-win-crt-{n}-l1-1-0.dll"
             for n in ("heap", "math", "string", "convert", "runtime", "stdio", "locale")}
MSVCRT = "msvcrt.dll"


class Report:
    def __init__(self):
        self.faults = []

    def expect(self, ok, what):
        if not ok:
            self.faults.append(what)
        return ok

    def equal(self, what, actual, expected):
        def fmt(v):
            return f"{v:#x}" if isinstance(v, int) else repr(v)
        return self.expect(actual == expected, f"{what}: {fmt(actual)}, expected {fmt(expected)}")


def check_headers(pe, r):
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    r.equal("machine", fh.Machine, 0x8664)
    r.equal("optional header magic (PE32+)", oh.Magic, 0x20B)
    r.equal("subsystem", oh.Subsystem, 2)
    r.equal("operating-system version",
            (oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion), (6, 0))
    r.equal("subsystem version", (oh.MajorSubsystemVersion, oh.MinorSubsystemVersion), (6, 0))
    r.equal("DllCharacteristics", oh.DllCharacteristics, 0x8160)
    r.equal("stack reserve", oh.SizeOfStackReserve, 0x100000)
    r.equal("stack commit", oh.SizeOfStackCommit, 0x1000)
    r.equal("header checksum", oh.CheckSum, 0)
    dirs = oh.DATA_DIRECTORY
    export = dirs[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]]
    r.expect(export.VirtualAddress == 0 and export.Size == 0, "export directory present")
    security = dirs[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    r.expect(security.Size == 0, "signature (security directory) present")


def check_imports(pe, r):
    names = [e.dll.decode("ascii", "replace").lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    delayed = [e.dll.decode("ascii", "replace").lower()
               for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    all_names = set(names) | set(delayed)
    foreign = sorted(n for n in all_names if n not in SYSTEM_DLLS | DELAY_LOADED_DLLS | UCRT_DLLS | {MSVCRT})
    r.expect(not foreign, f"imports non-system libraries: {', '.join(foreign)}")
    searched = sorted(n for n in names if n in DELAY_LOADED_DLLS)
    r.expect(not searched, f"imports before start-up DLLs that a planted copy could replace: {', '.join(searched)}")
    r.expect("kernel32.dll" in all_names, "does not import kernel32.dll")
    ucrt = sorted(all_names & UCRT_DLLS)
    has_msvcrt = MSVCRT in all_names
    r.expect(bool(ucrt) or has_msvcrt, "imports no C runtime (msvcrt.dll or api-ms-win-crt-*)")
    r.expect(not (ucrt and has_msvcrt), f"imports two C runtimes: msvcrt.dll and {', '.join(ucrt)}")
    return sorted(all_names)


def resources(pe, r):
    """{type: {id: [(lang, bytes)]}}; named (string) types or ids are faults."""
    out = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if not r.expect(root is not None, "no resources"):
        return out
    for t in root.entries:
        if not r.expect(t.name is None, f"resource type by name {t.name}"):
            continue
        ids = out.setdefault(t.id, {})
        for n in t.directory.entries:
            if not r.expect(n.name is None, f"resource {t.id}/{n.name} named, not numbered"):
                continue
            for lang in n.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                ids.setdefault(n.id, []).append((lang.id, data))
    return out


def single(r, res, rtype, rid):
    """The one resource of that type and id, which must be in language 1033."""
    langs = res.get(rtype, {}).get(rid, [])
    if not r.expect(len(langs) == 1, f"resource {rtype}/{rid}: {len(langs)} language versions, expected 1"):
        return None
    lang, data = langs[0]
    r.equal(f"resource {rtype}/{rid} language", lang, LANG_EN_US)
    return data


def check_resources(pe, args, r):
    res = resources(pe, r)
    r.equal("resource types", sorted(res), [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST])
    r.equal("RT_ICON ids", sorted(res.get(RT_ICON, {})), list(range(1, len(GROUP_SIZES) + 1)))
    r.equal("RT_GROUP_ICON ids", sorted(res.get(RT_GROUP_ICON, {})), [GROUP_ICON_ID])
    r.equal("RT_VERSION ids", sorted(res.get(RT_VERSION, {})), [1])
    r.equal("RT_MANIFEST ids", sorted(res.get(RT_MANIFEST, {})), [1])

    group = single(r, res, RT_GROUP_ICON, GROUP_ICON_ID)
    if group is not None:
        check_icon_group(group, res, args, r)
    version = single(r, res, RT_VERSION, 1)
    if version is not None:
        check_version(version, args, r)
    manifest = single(r, res, RT_MANIFEST, 1)
    if manifest is not None:
        with open(args.manifest, "rb") as f:
            expected = f.read()
        r.equal("manifest length", len(manifest), MANIFEST_BYTES)
        r.expect(manifest == expected, f"manifest differs from {args.manifest}")


def check_icon_group(group, res, args, r):
    if not r.expect(len(group) >= 6, "group icon header truncated"):
        return
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    r.equal("group icon header (reserved, type, count)", (reserved, kind, count), (0, 1, len(GROUP_SIZES)))
    r.equal("group icon length", len(group), 6 + 14 * len(GROUP_SIZES))
    if len(group) != 6 + 14 * len(GROUP_SIZES):
        return
    for i, size in enumerate(GROUP_SIZES):
        w, h, colours, rsv, planes, bits, nbytes, rid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        entry = f"group icon entry {i + 1}"
        dim = 0 if size == 256 else size
        r.equal(f"{entry} (width, height, colours, reserved, planes, bits, id)",
                (w, h, colours, rsv, planes, bits, rid), (dim, dim, 0, 0, 1, 32, i + 1))
        with open(os.path.join(args.icons, f"icon-{size}.png"), "rb") as f:
            png = f.read()
        r.equal(f"{entry} byte count", nbytes, len(png))
        image = single(r, res, RT_ICON, i + 1)
        if image is None:
            continue
        r.equal(f"RT_ICON {i + 1} byte count", len(image), nbytes)
        r.expect(image == png, f"RT_ICON {i + 1} differs from icon-{size}.png")
        try:
            width, height, rgba = png_rgba.read(image)
        except png_rgba.PngError as e:
            r.expect(False, f"RT_ICON {i + 1}: {e}")
            continue
        r.equal(f"RT_ICON {i + 1} dimensions", (width, height), (size, size))
        r.expect(png_rgba.opaque(rgba), f"RT_ICON {i + 1}: not every pixel is opaque")


def parse_version_node(data, pos):
    """(key, value bytes, value type, children, end) of the VS_VERSIONINFO-style node at pos."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    if length < 6 or end > len(data):
        raise ValueError(f"node at {pos}: length {length} runs past the block")
    i = pos + 6
    key_end = i
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise ValueError(f"node at {pos}: key without terminator")
    key = data[i:key_end].decode("utf-16-le")
    i = (key_end + 2 + 3) & ~3
    nbytes = value_length * 2 if value_type == 1 else value_length
    value = data[i:i + nbytes]
    if i + nbytes > end:
        raise ValueError(f"node {key!r}: value runs past the node")
    i = (i + nbytes + 3) & ~3
    children = []
    while i < end:
        child = parse_version_node(data, i)
        children.append(child)
        i = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def text(value):
    """A string value: UTF-16 with its terminating NUL."""
    s = value.decode("utf-16-le")
    return s[:-1] if s.endswith("\0") else s + " (no NUL terminator)"


def check_version(data, args, r):
    try:
        key, fixed, _, children, _ = parse_version_node(data, 0)
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        r.expect(False, f"version block: {e}")
        return
    r.equal("version block key", key, "VS_VERSION_INFO")
    if r.equal("fixed part length", len(fixed), 52):
        parts = [int(p) for p in args.version.split(".")]
        ms, ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | 0
        names = ("signature", "structure version", "file version MS", "file version LS",
                 "product version MS", "product version LS", "flags mask", "flags", "OS",
                 "file type", "file subtype", "file date MS", "file date LS")
        expected = (0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 1, 0, 0, 0)
        for name, actual, want in zip(names, struct.unpack("<13I", fixed), expected):
            r.equal(f"fixed part {name}", actual, want)
    blocks = {c[0]: c for c in children}
    r.equal("version block children", sorted(c[0] for c in children), ["StringFileInfo", "VarFileInfo"])

    if "StringFileInfo" in blocks:
        tables = blocks["StringFileInfo"][3]
        r.equal("string tables", [t[0] for t in tables], ["000004b0"])
        if tables:
            strings = [(c[0], text(c[1])) for c in tables[0][3]]
            expected = [
                ("CompanyName", args.publisher),
                ("FileDescription", args.product),
                ("FileVersion", args.version),
                ("LegalCopyright", f"Copyright \u00a9 {args.year} {args.publisher}"),
                ("ProductName", args.product),
                ("ProductVersion", args.version),
            ]
            r.equal("string keys in order", [k for k, _ in strings], list(STRING_KEYS))
            for (key, value), (ekey, evalue) in zip(strings, expected):
                if key == ekey:
                    r.equal(f"string {key}", value, evalue)
    if "VarFileInfo" in blocks:
        variables = blocks["VarFileInfo"][3]
        r.equal("VarFileInfo values", [v[0] for v in variables], ["Translation"])
        if variables:
            r.equal("Translation (language, code page)", struct.unpack("<HH", variables[0][1])
                    if len(variables[0][1]) == 4 else variables[0][1], (0x0000, 0x04B0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--icons", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--publisher", required=True)
    parser.add_argument("--year", required=True)
    args = parser.parse_args()

    try:
        pe = pefile.PE(args.exe)
    except (OSError, pefile.PEFormatError) as e:
        print(f"pe_check: {args.exe}: {e}", file=sys.stderr)
        return 1
    r = Report()
    check_headers(pe, r)
    imports = check_imports(pe, r)
    check_resources(pe, args, r)
    for fault in r.faults:
        print(f"pe_check: {os.path.basename(args.exe)}: {fault}", file=sys.stderr)
    if r.faults:
        return 1
    print(f"pe_check: {os.path.basename(args.exe)}: ok ({os.path.getsize(args.exe)} bytes; "
          f"imports {', '.join(imports)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
