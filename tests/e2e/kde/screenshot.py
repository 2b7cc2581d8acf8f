"""Saves what KWin shows on its screen as a PNG: screenshot.py OUT.png

KWin hands the pixels over a pipe (its ScreenShot2 interface); a session that is not a Plasma
desktop's lets any client ask when KWIN_SCREENSHOT_NO_PERMISSION_CHECKS is set for KWin."""
import os
import struct
import sys
import threading
import zlib

from gi.repository import Gio, GLib

QIMAGE_ARGB32_PREMULTIPLIED = 6
QIMAGE_RGB32 = 4
QIMAGE_ARGB32 = 5


def png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    read_end, write_end = os.pipe()
    data = bytearray()

    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            while chunk := pipe.read(1 << 20):
                data.extend(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureActiveScreen", GLib.Variant("(a{sv}h)", ({}, index)), GLib.VariantType("(a{sv})"),
        Gio.DBusCallFlags.NONE, 20000, fds, None)
    del fds
    reader.join(30)
    info = reply.unpack()[0]
    width, height, stride, fmt = info["width"], info["height"], info["stride"], info["format"]
    if fmt not in (QIMAGE_ARGB32_PREMULTIPLIED, QIMAGE_RGB32, QIMAGE_ARGB32):
        sys.exit("screenshot: an image format this script does not read: %d" % fmt)
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        # Little-endian 0xAARRGGBB: B, G, R, A in memory.
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(rgb))
    png(sys.argv[1], width, height, rows)


if __name__ == "__main__":
    main()
