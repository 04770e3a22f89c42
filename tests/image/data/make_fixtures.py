#!/usr/bin/env python3
"""Regenerates the image decoder fixtures of this folder.

Two families:
  im_*   written by ImageMagick from one small RGBA picture; next to each file
         ImageMagick's own decode of it is stored as raw RGBA (<file>.rgba), so
         the tests need no ImageMagick when they run.
  hand_* written byte by byte below, for what ImageMagick cannot write; their
         expected RGBA is written by this script from the same pixel values.

manifest.txt lists one fixture per line:
  <file> <width> <height> <compare> <alpha> <expected .rgba file>
compare: exact | tol<N> (each channel within N) | widen<r><g><b> (the
reference was widened from r/g/b-bit channels; compare the formula's widening
of its top bits); alpha: 1 when the decoded image must carry the alpha values.

Run from anywhere: python3 make_fixtures.py  (needs ImageMagick's convert).
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 13, 7          # odd width: row padding and unaligned rows
DW, DH = 16, 8        # DXT needs whole 4x4 blocks
manifest = []


def pixel(x, y):
    return ((x * 19 + y * 7) % 256, (y * 37 + x * 3) % 256, (x * y * 11 + 50) % 256,
            [255, 0, 128, 255, 64][(x + y) % 5])


def write_pam(path, w, h, alpha_levels=True):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b, a = pixel(x, y)
            data += bytes([r, g, b, a if alpha_levels else (255 if a >= 128 else 0)])
    hdr = b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (w, h)
    with open(path, 'wb') as f:
        f.write(hdr + data)


def im(name, args, w=W, h=H, compare='exact', alpha=0, src='src.pam'):
    out = os.path.join(HERE, name)
    fmt_prefix = args.pop() if args and args[-1].endswith(':') else ''
    subprocess.run(['convert', os.path.join(HERE, '..', 'tmp_' + src)] + args +
                   [fmt_prefix + out], check=True)
    ref = out + '.rgba'
    # -auto-orient: ImageMagick keeps bottom-up TGA rows as stored and only
    # records the orientation; the reference must be in display order.
    subprocess.run(['convert', out, '-auto-orient', '-depth', '8', 'rgba:' + ref], check=True)
    manifest.append('%s %d %d %s %d %s' % (name, w, h, compare, alpha, name + '.rgba'))


def hand(name, data, w, h, rgba, compare='exact', alpha=0):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)
    with open(os.path.join(HERE, name + '.rgba'), 'wb') as f:
        f.write(bytes(rgba))
    manifest.append('%s %d %d %s %d %s' % (name, w, h, compare, alpha, name + '.rgba'))


# ---------------------------------------------------------------------------
# Hand-made BMPs

def bmp_file(w, h, bits, compression, palette, pixel_data, masks=None, top_down=False):
    info = struct.pack('<IiiHHIIiiII', 40, w, -h if top_down else h, 1, bits, compression,
                       len(pixel_data), 2835, 2835, len(palette), 0)
    extra = b''.join(struct.pack('<I', m) for m in masks) if masks else b''
    pal = b''.join(bytes([b, g, r, 0]) for (r, g, b) in palette)
    off = 14 + 40 + len(extra) + len(pal)
    head = b'BM' + struct.pack('<IHHI', off + len(pixel_data), 0, 0, off)
    return head + info + extra + pal + pixel_data


def rows_padded(rows):
    out = b''
    for r in rows:
        r = bytes(r)
        out += r + b'\0' * ((4 - len(r) % 4) % 4)
    return out


PAL16 = [((i * 16) % 256, (255 - i * 16) % 256, (i * 40) % 256) for i in range(16)]
PAL4 = [(10, 20, 30), (200, 100, 50), (0, 255, 0), (250, 250, 250)]


def idx_rgba(indices, pal):
    out = []
    for i in indices:
        r, g, b = pal[i]
        out += [r, g, b, 255]
    return out


def make_hand_bmps():
    w, h = 7, 3
    grid = [[(x + 2 * y) % 4 for x in range(w)] for y in range(h)]
    # 2-bit, bottom-up
    rows = []
    for y in reversed(range(h)):
        bits = 0
        row = bytearray()
        for x in range(w):
            bits = (bits << 2) | grid[y][x]
            if x % 4 == 3:
                row.append(bits)
                bits = 0
        if w % 4:
            row.append(bits << (2 * (4 - w % 4)))
        rows.append(row)
    hand('hand_bmp2.bmp', bmp_file(w, h, 2, 0, PAL4, rows_padded(rows)), w, h,
         idx_rgba([v for r in grid for v in r], PAL4))

    # 16-bit BI_RGB (5:5:5), top-down; widened by the engine's own formula.
    vals = [[((x * 5) % 32, (y * 9 + x) % 32, (31 - x * 3) % 32) for x in range(w)] for y in range(h)]
    rows = [b''.join(struct.pack('<H', 0x8000 | r << 10 | g << 5 | b) for (r, g, b) in row)
            for row in vals]

    def widen5(v):
        return (v << 3) + v * 7 // 31
    exp = []
    for row in vals:
        for (r, g, b) in row:
            exp += [widen5(r), widen5(g), widen5(b), 255]
    hand('hand_bmp16_rgb.bmp', bmp_file(w, h, 16, 0, [], rows_padded(rows), top_down=True), w, h, exp)

    # 4-bit uncompressed, top-down
    w4, h4 = 5, 3
    g4 = [[(x * 3 + y * 5) % 16 for x in range(w4)] for y in range(h4)]
    rows = []
    for row in g4:
        packed = bytearray()
        for x in range(0, w4, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < w4 else 0
            packed.append(hi << 4 | lo)
        rows.append(packed)
    hand('hand_bmp4_topdown.bmp', bmp_file(w4, h4, 4, 0, PAL16, rows_padded(rows), top_down=True),
         w4, h4, idx_rgba([v for r in g4 for v in r], PAL16))

    # 24-bit top-down and bottom-up of the same picture
    w24, h24 = 5, 4
    px = [[((x * 50) % 256, (y * 60) % 256, (x * y * 20) % 256) for x in range(w24)] for y in range(h24)]
    exp = []
    for row in px:
        for (r, g, b) in row:
            exp += [r, g, b, 255]

    def rows24(order):
        return rows_padded([b''.join(bytes([b, g, r]) for (r, g, b) in px[y]) for y in order])
    hand('hand_bmp24_topdown.bmp', bmp_file(w24, h24, 24, 0, [], rows24(range(h24)), top_down=True),
         w24, h24, exp)
    hand('hand_bmp24_bottomup.bmp', bmp_file(w24, h24, 24, 0, [], rows24(reversed(range(h24)))),
         w24, h24, exp)

    # RLE8 with a delta and an end-of-line in mid-row (bottom-up file).
    w8, h8 = 6, 4
    pal8 = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
    img = [[0] * w8 for _ in range(h8)]
    rle = bytearray()
    # file row 0 = image row 3: run of 3 x index 5, then end of line
    rle += bytes([3, 5, 0, 0])
    for x in range(3):
        img[3][x] = 5
    # image row 2: literal 9 8 7 (odd count: padded), then delta right 1, up 1 row
    rle += bytes([0, 3, 9, 8, 7, 0])
    img[2][0:3] = [9, 8, 7]
    rle += bytes([0, 2, 1, 1])
    # now at x = 4 of image row 1: run of 2 x index 200
    rle += bytes([2, 200])
    img[1][4] = 200
    img[1][5] = 200
    rle += bytes([0, 0])
    # image row 0: run of 6 x index 17, end of image
    rle += bytes([6, 17, 0, 1])
    img[0] = [17] * 6
    hand('hand_bmp_rle8_delta.bmp', bmp_file(w8, h8, 8, 1, pal8, bytes(rle)), w8, h8,
         idx_rgba([v for r in img for v in r], pal8))

    # RLE4 with runs of alternating nibbles, a literal, a delta and an end of line.
    w4r, h4r = 8, 3
    img = [[0] * w4r for _ in range(h4r)]
    rle = bytearray()
    rle += bytes([5, 0x12])          # image row 2: 1 2 1 2 1
    img[2][0:5] = [1, 2, 1, 2, 1]
    rle += bytes([0, 0])             # end of line: rest of row stays 0
    rle += bytes([0, 3, 0x34, 0x50])  # literal 3 4 5: two bytes, already a whole word
    img[1][0:3] = [3, 4, 5]
    rle += bytes([0, 2, 2, 1])       # delta: x 3 -> 5, row 1 -> row 0
    rle += bytes([3, 0xFF])          # 15 15 15
    img[0][5:8] = [15, 15, 15]
    rle += bytes([0, 1])
    hand('hand_bmp_rle4.bmp', bmp_file(w4r, h4r, 4, 2, PAL16, bytes(rle)), w4r, h4r,
         idx_rgba([v for r in img for v in r], PAL16))

    # 32-bit BI_RGB with every alpha byte 0: loads with alpha 0.
    w32, h32 = 3, 2
    data = b''.join(bytes([x * 10, y * 20, 100, 0]) for y in reversed(range(h32)) for x in range(w32))
    exp = []
    for y in range(h32):
        for x in range(w32):
            exp += [100, y * 20, x * 10, 0]
    hand('hand_bmp32_zero_alpha.bmp', bmp_file(w32, h32, 32, 0, [], data), w32, h32, exp, alpha=1)


# ---------------------------------------------------------------------------
# Hand-made TGA, DDS and BGRA files

def make_hand_tga():
    w, h = 5, 3
    px = [[((x * 40) % 256, (y * 80) % 256, 30 + x + y, 255 if (x + y) % 2 else 77) for x in range(w)]
          for y in range(h)]
    exp = [c for row in px for p in row for c in p]
    # run-length true colour, 32-bit, top-down, with the version 2 footer
    body = bytearray()
    for row in px:
        # first two pixels as a raw packet, the rest pixel by pixel as runs of 1
        body.append(1)
        for (r, g, b, a) in row[:2]:
            body += bytes([b, g, r, a])
        for (r, g, b, a) in row[2:]:
            body.append(0x80)
            body += bytes([b, g, r, a])
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    footer = struct.pack('<II', 0, 0) + b'TRUEVISION-XFILE.\0'
    hand('hand_tga_rle_footer.tga', head + bytes(body) + footer, w, h, exp, alpha=1)
    hand('hand_tga_rle_nofooter.tga', head + bytes(body), w, h, exp, alpha=1)
    # right-to-left, bottom-up, uncompressed 24-bit
    body = bytearray()
    for y in reversed(range(h)):
        for x in reversed(range(w)):
            r, g, b, a = px[y][x]
            body += bytes([b, g, r])
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0x10)
    exp24 = [c for row in px for (r, g, b, a) in row for c in (r, g, b, 255)]
    hand('hand_tga_rtl.tga', head + bytes(body), w, h, exp24)


def dxt_color_block(c0, c1, indices):
    bits = 0
    for i, v in enumerate(indices):
        bits |= v << (2 * i)
    return struct.pack('<HHI', c0, c1, bits)


def expand565(c):
    return ((c >> 11) * 255 // 31, ((c >> 5) & 63) * 255 // 63, (c & 31) * 255 // 31)


def dds_header(w, h, fourcc=None, rgb=None, mips=0, pitch=None):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if mips else 0) | (0x8 if pitch else 0)
    caps = 0x1000 | ((0x8 | 0x400000) if mips else 0)
    if fourcc:
        pf = struct.pack('<II4sIIIII', 32, 4, fourcc, 0, 0, 0, 0, 0)
    else:
        bits, rm, gm, bm, am = rgb
        pf = struct.pack('<IIIIIIII', 32, 0x40 | (1 if am else 0), 0, bits, rm, gm, bm, am)
    hdr = struct.pack('<IIIIIII', 124, flags, h, w, pitch or 0, 0, mips) + b'\0' * 44 + pf + \
        struct.pack('<IIIII', caps, 0, 0, 0, 0)
    assert len(hdr) == 124
    return b'DDS ' + hdr


def make_hand_dds():
    # DXT3: explicit 4-bit alpha; colours always in 4-colour mode.
    w, h = 4, 4
    c0, c1 = 0xF800, 0x001F   # red, blue: c0 > c1 anyway
    idx = [i % 4 for i in range(16)]
    alpha_nibbles = [(i * 3) % 16 for i in range(16)]
    ab = bytes((alpha_nibbles[2 * i] | alpha_nibbles[2 * i + 1] << 4) for i in range(8))
    block = ab + dxt_color_block(c0, c1, idx)
    e0, e1 = expand565(c0), expand565(c1)
    pal = [e0, e1, tuple((2 * a + b) // 3 for a, b in zip(e0, e1)),
           tuple((a + 2 * b) // 3 for a, b in zip(e0, e1))]
    exp = []
    for i in range(16):
        r, g, b = pal[idx[i]]
        exp += [r, g, b, alpha_nibbles[i] * 255 // 15]
    hand('hand_dds_dxt3.dds', dds_header(w, h, b'DXT3') + block, w, h, exp, alpha=1)

    # DXT1 in 3-colour mode (c0 <= c1): index 3 is the average with alpha 0.
    c0, c1 = 0x07E0, 0xFFFF
    idx = [(i * 7) % 4 for i in range(16)]
    e0, e1 = expand565(c0), expand565(c1)
    avg = tuple((a + b) // 2 for a, b in zip(e0, e1))
    pal = [e0 + (255,), e1 + (255,), avg + (255,), avg + (0,)]
    exp = [c for i in range(16) for c in pal[idx[i]]]
    hand('hand_dds_dxt1_3colour.dds', dds_header(4, 4, b'DXT1') + dxt_color_block(c0, c1, idx),
         4, 4, exp, alpha=1)

    # Uncompressed 32-bit with a mip chain 4x2, 2x1, 1x1 (level 0 compared).
    w, h = 4, 2
    lv0 = [((x * 60), (y * 100), 7, 200) for y in range(h) for x in range(w)]
    data = b''.join(bytes([b, g, r, a]) for (r, g, b, a) in lv0)
    data += b'\x11' * (2 * 1 * 4) + b'\x22' * 4
    hand('hand_dds_mips.dds',
         dds_header(w, h, rgb=(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), mips=3, pitch=w * 4) + data,
         w, h, [c for p in lv0 for c in p], alpha=1)


def make_hand_bgra():
    w, h = 3, 2
    px = [(x * 80, y * 100, 33, 255 - x * 50) for y in range(h) for x in range(w)]
    d8 = b'BGRA' + struct.pack('<III', 0x08080808, w, h) + b''.join(bytes([b, g, r, a]) for (r, g, b, a) in px)
    hand('hand_bgra8.bgra', d8, w, h, [c for p in px for c in p], alpha=1)
    d16 = b'BGRA' + struct.pack('<III', 0x10101010, w, h) + b''.join(
        struct.pack('<HHHH', b * 257 + 3, g * 257, r * 257 + 1, a * 257) for (r, g, b, a) in px)
    hand('hand_bgra16.bgra', d16, w, h, [c for p in px for c in p], alpha=1)


def png_chunk(kind, data):
    import zlib
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def make_hand_png():
    """2- and 4-bit palette PNGs (ImageMagick picks its own depth for
    palettes); the reference is still ImageMagick's decode of the file."""
    import zlib
    for depth, trns in ((2, False), (4, False), (4, True)):
        w, h = 7, 3
        n = 2 ** depth
        pal = b''.join(bytes([(i * 70) % 256, (i * 30 + 5) % 256, 255 - i * 9]) for i in range(n))
        raw = bytearray()
        for y in range(h):
            raw.append(0)
            bits, count, row = 0, 0, bytearray()
            for x in range(w):
                bits = (bits << depth) | ((x + y * 3) % n)
                count += depth
                if count == 8:
                    row.append(bits)
                    bits, count = 0, 0
            if count:
                row.append(bits << (8 - count))
            raw += row
        data = b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, 3, 0, 0, 0))
        data += png_chunk(b'PLTE', pal)
        if trns:
            data += png_chunk(b'tRNS', bytes([0, 128, 255, 40]))
        data += png_chunk(b'IDAT', zlib.compress(bytes(raw))) + png_chunk(b'IEND', b'')
        name = 'hand_png_pal%d%s.png' % (depth, '_trns' if trns else '')
        path = os.path.join(HERE, name)
        with open(path, 'wb') as f:
            f.write(data)
        subprocess.run(['convert', path, '-depth', '8', 'rgba:' + path + '.rgba'], check=True)
        manifest.append('%s %d %d exact %d %s' % (name, w, h, 1 if trns else 0, name + '.rgba'))


# ---------------------------------------------------------------------------
# ImageMagick fixtures

def make_im():
    tmp = os.path.join(HERE, '..')
    write_pam(os.path.join(tmp, 'tmp_src.pam'), W, H)
    write_pam(os.path.join(tmp, 'tmp_bin.pam'), W, H, alpha_levels=False)
    write_pam(os.path.join(tmp, 'tmp_dxt.pam'), DW, DH)
    # BMP
    im('im_bmp1.bmp', ['-alpha', 'off', '-type', 'bilevel', 'BMP3:'])
    im('im_bmp4.bmp', ['-alpha', 'off', '-colors', '16', '-type', 'palette', '-compress', 'none', 'BMP3:'])
    im('im_bmp8.bmp', ['-alpha', 'off', '-colors', '200', '-type', 'palette', '-compress', 'none', 'BMP3:'])
    im('im_bmp8_rle.bmp', ['-alpha', 'off', '-colors', '200', '-type', 'palette', '-compress', 'RLE', 'BMP3:'])
    im('im_bmp24.bmp', ['-alpha', 'off', '-type', 'truecolor', 'BMP3:'])
    im('im_bmp16_565.bmp', ['-alpha', 'off', '-define', 'bmp:subtype=RGB565', 'BMP:'], compare='widen565')
    im('im_bmp16_555.bmp', ['-alpha', 'off', '-define', 'bmp:subtype=RGB555', 'BMP:'], compare='widen555')
    im('im_bmp32_bitfields.bmp', ['BMP:'])
    # PNG: every colour type and depth, tRNS, interlacing
    for depth in (1, 2, 4, 8, 16):
        im('im_png_grey%d.png' % depth, ['-alpha', 'off', '-colorspace', 'gray', '-define', 'png:color-type=0',
                                          '-define', 'png:bit-depth=%d' % depth])
    for depth in (1, 8):
        im('im_png_pal%d.png' % depth, ['-alpha', 'off', '-colors', str(min(2 ** depth, 200)),
                                         '-depth', str(depth), '-define', 'png:color-type=3',
                                         '-define', 'png:bit-depth=%d' % depth])
    im('im_png_pal8_trns.png', ['-colors', '60', 'PNG8:'], src='bin.pam', alpha=1)
    im('im_png_grey8_trns.png', ['-colorspace', 'gray', '-define', 'png:color-type=0',
                                 '-define', 'png:bit-depth=8'], src='bin.pam', alpha=1)
    im('im_png_rgb8_trns.png', ['-define', 'png:color-type=2', '-define', 'png:bit-depth=8'], src='bin.pam', alpha=1)
    for depth in (8, 16):
        im('im_png_greyalpha%d.png' % depth, ['-colorspace', 'gray', '-define', 'png:color-type=4',
                                              '-define', 'png:bit-depth=%d' % depth], alpha=1)
        im('im_png_rgb%d.png' % depth, ['-alpha', 'off', '-define', 'png:color-type=2',
                                        '-define', 'png:bit-depth=%d' % depth])
        im('im_png_rgba%d.png' % depth, ['-define', 'png:color-type=6', '-define', 'png:bit-depth=%d' % depth], alpha=1)
    im('im_png_rgba8_interlaced.png', ['-interlace', 'PNG', '-define', 'png:color-type=6'], alpha=1)
    im('im_png_pal_interlaced.png', ['-alpha', 'off', '-colors', '16', '-interlace', 'PNG',
                                     '-define', 'png:color-type=3'])
    # JPEG: grey, colour (12 and 13 wide: unaligned rows), progressive
    im('im_jpeg_colour.jpg', ['-alpha', 'off', '-quality', '92'], compare='tol2')
    im('im_jpeg_grey.jpg', ['-alpha', 'off', '-colorspace', 'gray', '-quality', '92'], compare='tol2')
    im('im_jpeg_progressive.jpg', ['-alpha', 'off', '-interlace', 'JPEG', '-quality', '92'], compare='tol2')
    im('im_jpeg_w12.jpg', ['-alpha', 'off', '-crop', '12x7+0+0', '+repage'], w=12, compare='tol2')
    # TGA: the four types, both row orders
    im('im_tga_type1.tga', ['-alpha', 'off', '-type', 'palette', '-colors', '8', 'TGA:'])
    im('im_tga_type2.tga', ['-alpha', 'off', 'TGA:'])
    im('im_tga_type2_alpha_topdown.tga', ['-orient', 'TopLeft', 'TGA:'], alpha=1)
    im('im_tga_type9.tga', ['-alpha', 'off', '-type', 'palette', '-colors', '8', '-compress', 'RLE', 'TGA:'])
    im('im_tga_type10.tga', ['-compress', 'RLE', 'TGA:'], alpha=1)
    im('im_tga_type10_topdown.tga', ['-compress', 'RLE', '-orient', 'TopLeft', 'TGA:'], alpha=1)
    # DDS: DXT1, DXT5 (checked within a tolerance: ImageMagick widens the
    # 5/6-bit endpoints differently) and uncompressed
    im('im_dds_dxt1.dds', ['-alpha', 'off', '-define', 'dds:compression=dxt1', '-define', 'dds:mipmaps=0', 'DDS:'],
       w=DW, h=DH, compare='tol3', src='dxt.pam')
    im('im_dds_dxt5.dds', ['-define', 'dds:compression=dxt5', '-define', 'dds:mipmaps=0', 'DDS:'],
       w=DW, h=DH, compare='tol3', alpha=1, src='dxt.pam')
    im('im_dds_plain.dds', ['-define', 'dds:compression=none', '-define', 'dds:mipmaps=0', 'DDS:'],
       w=DW, h=DH, alpha=1, src='dxt.pam')
    for f in ('tmp_src.pam', 'tmp_bin.pam', 'tmp_dxt.pam'):
        os.remove(os.path.join(tmp, f))


def main():
    for f in os.listdir(HERE):
        if f.startswith(('im_', 'hand_')):
            os.remove(os.path.join(HERE, f))
    make_im()
    make_hand_bmps()
    make_hand_tga()
    make_hand_dds()
    make_hand_bgra()
    make_hand_png()
    with open(os.path.join(HERE, 'manifest.txt'), 'w') as f:
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    sys.exit(main())
