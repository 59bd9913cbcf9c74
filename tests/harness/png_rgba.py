"""A strict reader for the icon PNGs: 8-bit RGBA, not interlaced, only IHDR, IDAT, IEND.

Written apart from the generator's own encoder, so that a fault in the encoder is not
mirrored by the test that reads its output.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(ValueError):
    pass


def chunks(data):
    """[(type, body)] with every CRC checked; the stream must end right after IEND."""
    if data[:8] != SIGNATURE:
        raise PngError("no PNG signature")
    out = []
    pos = 8
    while pos < len(data):
        if pos + 12 > len(data):
            raise PngError(f"truncated chunk header at {pos}")
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise PngError(f"chunk {kind!r} runs past the end")
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError(f"chunk {kind!r} at {pos}: bad CRC")
        out.append((kind, body))
        pos += 12 + length
        if kind == b"IEND":
            break
    if pos != len(data):
        raise PngError(f"{len(data) - pos} bytes after IEND")
    return out


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(data):
    """(width, height, rgba bytes) of a PNG in the one form the icons use; PngError else."""
    parts = chunks(data)
    kinds = [k for k, _ in parts]
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
        raise PngError(f"chunk order {kinds}: must start with IHDR and end with IEND")
    middle = kinds[1:-1]
    if not middle or any(k != b"IDAT" for k in middle):
        raise PngError(f"chunks {kinds}: only IHDR, IDAT and IEND are allowed")
    ihdr = parts[0][1]
    if len(ihdr) != 13:
        raise PngError("IHDR is not 13 bytes")
    width, height, depth, colour, compression, filter_method, interlace = struct.unpack(">IIBBBBB", ihdr)
    if (depth, colour) != (8, 6):
        raise PngError(f"bit depth {depth}, colour type {colour}: must be 8-bit RGBA (8, 6)")
    if (compression, filter_method, interlace) != (0, 0, 0):
        raise PngError(f"compression {compression}, filter {filter_method}, interlace {interlace}: must be 0, 0, 0")
    try:
        raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    except zlib.error as e:
        raise PngError(f"image data: {e}") from e
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise PngError(f"{len(raw)} bytes of image data for {width} x {height}")
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind = raw[base]
        if kind > 4:
            raise PngError(f"row {y}: filter type {kind}")
        cur = bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = cur[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                cur[i] = (cur[i] + _paeth(a, b, c)) & 0xFF
        out += cur
        prev = cur
    return width, height, bytes(out)


def opaque(rgba):
    """True when every alpha byte is 255."""
    return all(a == 255 for a in rgba[3::4])
