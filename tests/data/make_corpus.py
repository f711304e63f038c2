#!/usr/bin/env python3
"""Makes the bad-input corpus: one file per case, each with the outcome it must have and why.

    python3 tests/data/make_corpus.py [output folder]     (default: tests/data/corpus)
    python3 tests/data/make_corpus.py --exif-blocks CORPUS FOLDER
                                 (the EXIF blocks of the files of CORPUS, as fuzzing seeds)

Writes the files and MANIFEST.tsv, whose columns are:
    file     the file name in the folder
    reduce   written | incomplete | failed
                                  what reducing it into a 600 x 400 box must give (incomplete:
                                  written, and said to hold only what its data held, as the
                                  window says it when it loads the file)
    load     loaded | failed      what loading it in the window must give
    message  the beginning of the error message when either fails, or * for any clear message
    reason   what the case guards

The output is the same byte for byte on every run: pictures come from fixed formulas and fixed
seeds, cjpeg and jpegtran (libjpeg-turbo-progs) add no dates, and the hand-made files are
assembled here segment by segment. Inputs the fuzzer found are copied from tests/fuzz/crashes.
"""

import os
import random
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CRASHES = os.path.join(HERE, "..", "fuzz", "crashes")

# What the user reads: a plain sentence, the codec's number at the end when the codec refused.
EMPTY = "El archivo está vacío"
# Photos are read by their content: what starts as no known kind of photo is none.
NOT_A_PHOTO = "El archivo no es una foto que este programa sepa leer (JPEG, HEIC, HEIF, AVIF, PNG o WebP)"
DAMAGED = "La foto está incompleta o dañada (JPEG error #"
UNSUPPORTED = "La foto usa una variante de JPEG que este programa no sabe leer (JPEG error #"
OVER_65500 = "La foto pasa de 65500 píxeles de ancho o de alto, el máximo de JPEG (JPEG error #41)"
TOO_LITTLE_DATA = "La foto está incompleta o dañada: en "
TOO_MANY_SCANS = "La foto está dañada: tiene más de 256 pasadas de imagen"
DOES_NOT_FIT = "La foto no cabe"
ANY = "*"

SOI = b"\xff\xd8"
EOI = b"\xff\xd9"


# ---- Pictures and the command-line codec --------------------------------------------------

def photo_ppm(width, height, seed=7):
    """A photo-like colour picture: smooth gradients, a few edges and some noise."""
    rng = random.Random(seed)
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            edge = 60 if (x // 23 + y // 17) % 2 else 0
            r = (x * 255 // max(1, width - 1) + edge) % 256
            g = (y * 255 // max(1, height - 1) + rng.randint(-12, 12)) % 256
            b = ((x + y) * 3 + edge) % 256
            row += bytes((r, g, b))
        rows.append(bytes(row))
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


def gradient_ppm(width, height):
    """A plain gradient, cheap to make and to compress at any size."""
    row_cache = {}
    rows = []
    for y in range(height):
        key = y % 256
        if key not in row_cache:
            row_cache[key] = bytes(v for x in range(width) for v in ((x * 7) % 256, key, (x + key) % 256))
        rows.append(row_cache[key])
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


def run_tool(args, data):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def cjpeg(ppm, *options):
    return run_tool(["cjpeg", "-quality", "90", *options], ppm)


def jpegtran(jpeg, *options):
    return run_tool(["jpegtran", *options], jpeg)


# ---- JPEG segments ------------------------------------------------------------------------

class Segment:
    """A marker segment; after an SOS, `entropy` holds the scan's coded data."""

    def __init__(self, marker, payload, entropy=b""):
        self.marker = marker
        self.payload = payload
        self.entropy = entropy

    def bytes(self):
        if self.marker == 0xD9:
            return EOI
        return bytes((0xFF, self.marker)) + struct.pack(">H", len(self.payload) + 2) + self.payload + self.entropy


def parse(data):
    """The segments of a whole JPEG file, from the one after SOI up to and including EOI."""
    assert data[:2] == SOI
    segments = []
    i = 2
    while i < len(data):
        assert data[i] == 0xFF, "marker expected at %d" % i
        marker = data[i + 1]
        if marker == 0xD9:
            segments.append(Segment(marker, b""))
            break
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        payload = data[i + 4:i + 2 + length]
        i += 2 + length
        entropy = b""
        if marker == 0xDA:
            j = i
            while not (data[j] == 0xFF and data[j + 1] != 0 and not 0xD0 <= data[j + 1] <= 0xD7):
                j += 1
            entropy = data[i:j]
            i = j
        segments.append(Segment(marker, payload, entropy))
    return segments


def join(segments):
    return SOI + b"".join(s.bytes() for s in segments)


def first(segments, *markers):
    return next(s for s in segments if s.marker in markers)


SOF_MARKERS = (0xC0, 0xC1, 0xC2, 0xC3, 0xC9, 0xCA)


def with_frame(data, width=None, height=None, precision=None, marker=None, quant_table=None):
    """The file with its frame header changed."""
    segments = parse(data)
    sof = first(segments, *SOF_MARKERS)
    p = bytearray(sof.payload)
    if precision is not None:
        p[0] = precision
    if height is not None:
        p[1:3] = struct.pack(">H", height)
    if width is not None:
        p[3:5] = struct.pack(">H", width)
    if quant_table is not None:
        p[8] = quant_table
    sof.payload = bytes(p)
    if marker is not None:
        sof.marker = marker
    return join(segments)


def scan_offsets(data):
    """Where the first scan's coded data begins and where the file's last scan data ends."""
    segments = parse(data)
    offset = 2
    start = end = None
    for s in segments:
        offset += len(s.bytes())
        if s.marker == 0xDA:
            if start is None:
                start = offset - len(s.entropy)
            end = offset
    return start, end


def after_first_scan(data):
    """The file up to the end of its first scan's coded data, with an EOI after it."""
    start, _ = scan_offsets(data)
    scan = first(parse(data), 0xDA)
    return data[:start + len(scan.entropy)] + EOI


def truncated_scan(data, keep_bytes):
    """The file cut `keep_bytes` into its first scan's coded data, with an EOI after it."""
    start, _ = scan_offsets(data)
    return data[:start + keep_bytes] + EOI


# ---- Hand-made JPEG files -------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((code >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.count = 0

    def finish(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def huffman_codes(counts, symbols):
    """Canonical codes {symbol: (code, length)} of a table given as JPEG's counts and symbols."""
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def dht(table_class, index, counts, symbols):
    return Segment(0xC4, bytes([(table_class << 4) | index]) + bytes(counts) + bytes(symbols))


def dqt(index, values):
    return Segment(0xDB, bytes([index]) + bytes(values))


def sof(marker, width, height, components):
    payload = struct.pack(">BHHB", 8, height, width, len(components))
    for cid, sampling, table in components:
        payload += bytes((cid, sampling, table))
    return Segment(marker, payload)


def sos(components, ss, se, ah, al, entropy):
    payload = bytes([len(components)])
    for cid, tables in components:
        payload += bytes((cid, tables))
    return Segment(0xDA, payload + bytes((ss, se, (ah << 4) | al)), entropy)


def adobe(transform):
    return Segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, transform))


# The DC table of JPEG's annex K (luminance); an AC table holding only the end of block.
DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_SYMBOLS = list(range(12))
EOB_ONLY_COUNTS = [1] + [0] * 15


def dc_only_baseline(width, height, block_levels, extra=()):
    """A baseline JPEG of `len(block_levels[0])` components, every block flat: block_levels is a
    list, one entry per block in raster order, of per-component DC levels (-1024..1016)."""
    ncomp = len(block_levels[0])
    dc_codes = huffman_codes(DC_COUNTS, DC_SYMBOLS)
    eob = huffman_codes(EOB_ONLY_COUNTS, [0x00])[0x00]
    bits = BitWriter()
    previous = [0] * ncomp
    for levels in block_levels:
        for c in range(ncomp):
            diff = levels[c] // 8 - previous[c]
            previous[c] = levels[c] // 8
            size = abs(diff).bit_length()
            code, length = dc_codes[size]
            bits.put(code, length)
            if size:
                bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
            bits.put(*eob)
    components = [(c + 1, 0x11, 0) for c in range(ncomp)]
    segments = list(extra) + [
        dqt(0, [8] * 64),
        sof(0xC0, width, height, components),
        dht(0, 0, DC_COUNTS, DC_SYMBOLS),
        dht(1, 0, EOB_ONLY_COUNTS, [0x00]),
        sos([(c + 1, 0x00) for c in range(ncomp)], 0, 63, 0, 0, bits.finish()),
        Segment(0xD9, b""),
    ]
    return join(segments)


def four_component(transform, seed):
    """A 32 x 16 four-component picture of flat 8 x 8 blocks; Adobe transform 0 is CMYK, 2 YCCK."""
    rng = random.Random(seed)
    blocks = [[rng.randrange(-1024, 1017, 8) for _ in range(4)] for _ in range(4 * 2)]
    return dc_only_baseline(32, 16, blocks, extra=[adobe(transform)])


def many_scans(width, height, scans):
    """A one-component progressive header followed by `scans` copies of one AC scan that codes
    nothing but runs of empty blocks: a few bytes each, yet each makes the decoder visit every
    block of the picture."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    eob14 = huffman_codes(EOB_ONLY_COUNTS, [0xE0])[0xE0]
    # Runs of the longest kind (EOB14 with 14 bits, 32767 blocks); the last may run past the
    # end of the scan, which the decoder allows.
    bits = BitWriter()
    for _ in range((blocks + 32766) // 32767):
        bits.put(*eob14)
        bits.put(32767 - (1 << 14), 14)
    entropy = bits.finish()
    segments = [
        dqt(0, [1] * 64),
        sof(0xC2, width, height, [(1, 0x11, 0)]),
        dht(1, 0, EOB_ONLY_COUNTS, [0xE0]),
    ]
    scan = sos([(1, 0x00)], 1, 63, 0, 0, entropy)
    return join(segments + [scan] * scans + [Segment(0xD9, b"")])


def repeat_last_scan(data, scans):
    """The file with its last scan repeated until it has `scans` scans."""
    segments = parse(data)
    scan_list = [s for s in segments if s.marker == 0xDA]
    return join(segments[:-1] + [scan_list[-1]] * (scans - len(scan_list)) + [segments[-1]])


def flat_progressive(width, height, empty_scans):
    """A flat one-component progressive picture in its smallest coding: a DC scan of one bit a
    block, then `empty_scans` scans of the 63 AC coefficients holding only runs of empty blocks."""
    blocks = (width // 8) * (height // 8)
    quant, frame, ac_table, *scans_and_end = parse(many_scans(width, height, empty_scans))
    return join([quant, frame, dht(0, 0, EOB_ONLY_COUNTS, [0x00]), ac_table,
                 sos([(1, 0x00)], 0, 0, 0, 0, bytes(blocks // 8))] + scans_and_end)


# ---- EXIF blocks ----------------------------------------------------------------------------

def tiff_entry(tag, fmt, count, value):
    return struct.pack("<HHI", tag, fmt, count) + value


def exif_app1(tiff):
    return Segment(0xE1, b"Exif\x00\x00" + tiff)


def with_exif(data, tiff):
    segments = parse(data)
    return join([exif_app1(tiff)] + segments)


def orientation_ifd(value):
    """Little-endian TIFF whose IFD0 holds one orientation entry."""
    return (b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) +
            tiff_entry(0x0112, 3, 1, struct.pack("<HH", value, 0)) + struct.pack("<I", 0))


class Tiff:
    """A TIFF structure built entry by entry, in either byte order: IFD0, then the IFDs added,
    each followed by its values longer than four bytes. Entries stay in the order given, so
    broken structures can be built as easily as sound ones."""

    def __init__(self, big=False):
        self.order = ">" if big else "<"
        self.ifds = [[]]
        self.nexts = [None]

    def ifd(self):
        self.ifds.append([])
        self.nexts.append(None)
        return len(self.ifds) - 1

    def entry(self, ifd, tag, fmt, count, value=None, field=None, points_to=None):
        """`value`: the bytes as stored; `field`: the last four bytes as given, whatever the
        count says; `points_to`: another IFD, whose offset the entry holds."""
        self.ifds[ifd].append((tag, fmt, count, value, field, points_to))
        return self

    def text(self, ifd, tag, text):
        data = text.encode("latin-1") + b"\x00"
        return self.entry(ifd, tag, 2, len(data), data)

    def short(self, ifd, tag, value):
        return self.entry(ifd, tag, 3, 1, struct.pack(self.order + "H", value))

    def rational(self, ifd, tag, numerator, denominator):
        return self.entry(ifd, tag, 5, 1, struct.pack(self.order + "II", numerator, denominator))

    def pointer(self, ifd, tag, target):
        return self.entry(ifd, tag, 4, 1, points_to=target)

    def next(self, ifd, target):
        self.nexts[ifd] = target
        return self

    @staticmethod
    def size(entries):
        longs = sum(len(e[3]) + len(e[3]) % 2 for e in entries if e[3] is not None and len(e[3]) > 4)
        return 2 + 12 * len(entries) + 4 + longs

    def offset(self, ifd):
        return 8 + sum(self.size(entries) for entries in self.ifds[:ifd])

    def bytes(self):
        o = self.order
        out = (b"MM" if o == ">" else b"II") + struct.pack(o + "HI", 42, 8)
        for number, entries in enumerate(self.ifds):
            value_at = len(out) + 2 + 12 * len(entries) + 4
            values = b""
            out += struct.pack(o + "H", len(entries))
            for tag, fmt, count, value, field, points_to in entries:
                out += struct.pack(o + "HHI", tag, fmt, count)
                if points_to is not None:
                    out += struct.pack(o + "I", self.offset(points_to))
                elif value is None:
                    out += struct.pack(o + "I", field)
                elif len(value) <= 4:
                    out += value + b"\x00" * (4 - len(value))
                else:
                    out += struct.pack(o + "I", value_at + len(values))
                    values += value + b"\x00" * (len(value) % 2)
            target = self.nexts[number]
            out += struct.pack(o + "I", 0 if target is None else self.offset(target)) + values
        return out


def phone_exif():
    """A phone's block, little-endian: a camera, dates with fractions and offsets, a GPS IFD."""
    t = Tiff()
    exif, gps = t.ifd(), t.ifd()
    t.text(0, 0x010F, "Google").text(0, 0x0110, "Pixel 7").short(0, 0x0112, 1)
    t.text(0, 0x0132, "2023:07:14 18:05:09").pointer(0, 0x8769, exif).pointer(0, 0x8825, gps)
    t.rational(exif, 0x829A, 1, 120).short(exif, 0x8827, 64).text(exif, 0x9003, "2023:07:14 18:05:09")
    t.text(exif, 0x9004, "2023:07:14 18:05:09").text(exif, 0x9011, "+02:00").text(exif, 0x9291, "123")
    t.text(gps, 0x0001, "N").entry(gps, 0x0002, 5, 3, struct.pack("<6I", 40, 1, 25, 1, 0, 1))
    t.text(gps, 0x0003, "W").entry(gps, 0x0004, 5, 3, struct.pack("<6I", 3, 1, 42, 1, 0, 1))
    return t.bytes()


def camera_exif():
    """A camera's block, big-endian: maker notes, serial numbers, an owner and a thumbnail in
    IFD1 (its bytes given by offset and length)."""
    t = Tiff(big=True)
    exif, ifd1 = t.ifd(), t.ifd()
    t.text(0, 0x010F, "Canon").text(0, 0x0110, "Canon EOS 5D Mark IV").text(0, 0x013B, "Ana")
    t.text(0, 0x8298, "Ana").pointer(0, 0x8769, exif).next(0, ifd1)
    t.rational(exif, 0x829D, 56, 10).text(exif, 0x9003, "2019:12:31 23:59:58")
    # Maker notes as Canon writes them: an IFD of their own, here the model's number alone.
    note = struct.pack(">H", 1) + struct.pack(">HHII", 0x10, 4, 1, 0x80000349) + struct.pack(">I", 0)
    t.entry(exif, 0x927C, 7, len(note), note)
    t.text(exif, 0xA430, "Ana").text(exif, 0xA431, "012345678901").text(exif, 0xA435, "0000123456")
    t.short(ifd1, 0x0103, 6).entry(ifd1, 0x0201, 4, 1, struct.pack(">I", 8)).entry(ifd1, 0x0202, 4, 1, struct.pack(">I", 64))
    return t.bytes()


def broken_dates_exif():
    """Dates and their parts that are not what they claim."""
    t = Tiff()
    exif = t.ifd()
    t.text(0, 0x0132, "2023:02:29 10:00:00").pointer(0, 0x8769, exif)
    t.text(exif, 0x9003, "2023:07:14 25:61:61").text(exif, 0x9004, "yesterday, at tea time")
    t.text(exif, 0x9011, "+99:99").text(exif, 0x9291, "12a").text(exif, 0x9010, "02:00")
    t.entry(exif, 0x9003, 7, 20, b"2023:07:14 18:05:09\x00")
    return t.bytes()


def outside_exif():
    """Values and the EXIF IFD placed outside the block, and a count that wraps around."""
    t = Tiff()
    exif = t.ifd()
    t.entry(0, 0x010F, 2, 40, field=0xFFFFFFF0).entry(0, 0x0110, 2, 0xFFFFFFFF, field=8)
    t.pointer(0, 0x8769, exif).entry(0, 0x8769, 4, 1, field=0xFFFFFFF0)
    t.entry(exif, 0x9003, 2, 20, field=0x7FFFFFFF).entry(exif, 0x829A, 5, 0x20000000, field=8)
    t.entry(exif, 0x8827, 3, 0x80000000, field=8)
    return t.bytes()


def looping_exif():
    """Every link leads back: the EXIF IFD to itself, GPS and interoperability to IFD0, the next
    IFDs round in a circle."""
    t = Tiff()
    exif = t.ifd()
    t.text(0, 0x010F, "Canon").pointer(0, 0x8769, exif).pointer(0, 0x8825, 0).next(0, exif)
    t.pointer(exif, 0x8769, exif).pointer(exif, 0xA005, 0).text(exif, 0x9003, "2023:07:14 18:05:09").next(exif, 0)
    return t.bytes()


def wrong_types_exif():
    """Every field stored with a type other than its own."""
    t = Tiff()
    exif = t.ifd()
    t.entry(0, 0x010F, 3, 1, struct.pack("<H", 7)).entry(0, 0x8769, 2, 4, b"abc\x00")
    t.entry(0, 0x8769, 3, 1, points_to=exif)
    t.entry(exif, 0x9003, 4, 1, struct.pack("<I", 20230714)).entry(exif, 0x8827, 5, 1, struct.pack("<II", 1, 1))
    return t.bytes()


# ---- Other files ----------------------------------------------------------------------------

def png_file():
    """A real 4 x 4 PNG."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(range(12)) for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def flip_bits(data, count, seed):
    """`count` bits flipped in the coded data of the scans, at places chosen by `seed`."""
    start, end = scan_offsets(data)
    rng = random.Random(seed)
    out = bytearray(data)
    for _ in range(count):
        pos = rng.randrange(start, end - 2)
        out[pos] ^= 1 << rng.randrange(8)
    return bytes(out)


def restarts_renumbered(data):
    """Every restart marker numbered 3, so all but a few come out of sequence."""
    start, end = scan_offsets(data)
    out = bytearray(data)
    for i in range(start, end - 1):
        if out[i] == 0xFF and 0xD0 <= out[i + 1] <= 0xD7:
            out[i + 1] = 0xD3
    return bytes(out)


def restarts_in_garbage(data):
    """Junk bytes, a stray fill byte and an unknown marker included, before every restart marker."""
    start, end = scan_offsets(data)
    junk = b"\x12\x34\xff\xff\x56\xff\x01\x78"
    out = bytearray(data[:start])
    i = start
    while i < end:
        if data[i] == 0xFF and i + 1 < end and 0xD0 <= data[i + 1] <= 0xD7:
            out += junk
        out.append(data[i])
        i += 1
    return bytes(out) + data[end:]


def dht_counts_over_256(data):
    segments = parse(data)
    table = first(segments, 0xC4)
    table.payload = table.payload[:1] + bytes([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255]) + \
        table.payload[17:] + bytes(range(255)) * 2
    return join(segments)


def without_dht(data):
    return join([s for s in parse(data) if s.marker != 0xC4])


def scan_uses_tables(data, tables):
    """The first scan pointed at Huffman tables (`tables` as the SOS byte: DC << 4 | AC)."""
    segments = parse(data)
    scan = first(segments, 0xDA)
    p = bytearray(scan.payload)
    for k in range(p[0]):
        p[2 + 2 * k] = tables
    scan.payload = bytes(p)
    return join(segments)


def quant_tables(data, index=None, value=None):
    segments = parse(data)
    for s in segments:
        if s.marker == 0xDB:
            p = bytearray(s.payload)
            if index is not None:
                p[0] = (p[0] & 0xF0) | index
            if value is not None:
                for k in range(1, 65):
                    p[k] = value
            s.payload = bytes(p)
            break
    return join(segments)


# ---- The cases ------------------------------------------------------------------------------

def fuzz_findings():
    """Inputs the fuzzer found: (file in tests/fuzz/crashes, corpus name, reduce, load, message,
    reason)."""
    return []


def cases():
    photo = photo_ppm(160, 120)
    baseline = cjpeg(photo)
    progressive = cjpeg(photo, "-progressive")
    arithmetic = cjpeg(photo, "-arithmetic")
    restarts = cjpeg(photo, "-restart", "1")
    grey = cjpeg(photo, "-grayscale")

    out = []

    def add(name, data, reduce, load, message, reason):
        out.append((name, data, reduce, load, message, reason))

    add("good_baseline.jpg", baseline, "written", "loaded", "-", "a sound 160x120 baseline photo, for reference")
    add("good_progressive.jpg", progressive, "written", "loaded", "-", "a sound progressive photo, for reference")
    add("good_arithmetic.jpg", arithmetic, "written", "loaded", "-", "a sound arithmetic-coded photo")
    add("good_grey.jpg", grey, "written", "loaded", "-", "a sound one-component photo (palette decoding)")

    # Truncations: inside the header data are missing, inside the scan the data ends early.
    for kind, data in (("baseline", baseline), ("progressive", progressive), ("arithmetic", arithmetic)):
        start, _ = scan_offsets(data)
        sof_at = data.find(b"\xff" + bytes([first(parse(data), *SOF_MARKERS).marker]))
        for label, cut in (("header_2", 2), ("header_11", 11), ("header_in_frame", sof_at + 6),
                           ("header_before_scan", data.find(b"\xff\xda"))):
            add("truncated_%s_%s.jpg" % (kind, label), data[:cut], "failed", "failed", DAMAGED,
                "%s file cut inside its header (%d bytes kept): no picture to decode" % (kind, cut))
        # No scan data at all: far too little for the picture's blocks, which Huffman coding gives
        # at least a bit each. Arithmetic coding can pack thousands of flat blocks into one bit,
        # so an arithmetic file with no data left is decoded as far as it goes, like any cut one.
        if kind == "arithmetic":
            add("truncated_arithmetic_in_scan_header.jpg", data[:start - 3], "incomplete", "loaded", "-",
                "arithmetic file cut in the last bytes of its scan header, which it does not use: an empty scan")
        else:
            add("truncated_%s_in_scan_header.jpg" % kind, data[:start - 3], "failed", "failed", TOO_LITTLE_DATA,
                "%s file cut in its scan header: no scan data, too little for 160x120 pixels" % kind)
        scan_length = len(data) - start
        for percent in (0, 10, 50, 95):
            keep = scan_length * percent // 100
            if percent == 0 and kind != "arithmetic":
                add("truncated_%s_scan_0.jpg" % kind, data[:start], "failed", "failed", TOO_LITTLE_DATA,
                    "%s file cut right after its scan header: no scan data, too little for its picture" % kind)
                continue
            add("truncated_%s_scan_%d.jpg" % (kind, percent), data[:start + keep], "incomplete", "loaded", "-",
                "%s file cut after %d%% of its scan data: decoded as far as it goes" % (kind, percent))
    add("progressive_first_scan_only.jpg", after_first_scan(progressive), "written", "loaded", "-",
        "progressive file ending with EOI after its first (DC) scan")

    add("empty.jpg", b"", "failed", "failed", EMPTY, "0 bytes")
    add("png_named.jpg", png_file(), "written", "loaded", "-", "a PNG picture under a .jpg name: read as a PNG")
    add("text_named.jpg", b"Esto no es una foto.\nSolo texto.\n" * 8, "failed", "failed", NOT_A_PHOTO,
        "a text file under a .jpg name")
    add("random_bytes.jpg", random.Random(11).randbytes(4096), "failed", "failed", NOT_A_PHOTO,
        "4096 random bytes under a .jpg name")
    add("random_bytes_after_soi.jpg", SOI + random.Random(12).randbytes(4096), "failed", "failed", DAMAGED,
        "SOI followed by random bytes")
    add("garbage_before_soi.jpg", random.Random(13).randbytes(64) + baseline, "failed", "failed", NOT_A_PHOTO,
        "64 bytes of garbage before the first marker of a sound file")
    add("soi_only.jpg", SOI, "failed", "failed", DAMAGED, "SOI and nothing else")
    add("soi_eoi.jpg", SOI + EOI, "failed", "failed", DAMAGED, "SOI then EOI: no frame")

    # Size bombs: a huge declared size over a few hundred bytes of data.
    add("bomb_65500x65500_baseline.jpg", truncated_scan(with_frame(baseline, 65500, 65500), 300), "failed",
        "failed", "La foto es demasiado grande: 65500 x 65500 píxeles",
        "baseline header declaring 65500x65500 over 300 bytes of data")
    add("bomb_65500x65500_progressive.jpg", truncated_scan(with_frame(progressive, 65500, 65500), 300), "failed",
        "failed", "La foto es demasiado grande: 65500 x 65500 píxeles",
        "progressive header declaring 65500x65500: whole-picture coefficients")
    add("bomb_30000x30000.jpg", truncated_scan(with_frame(baseline, 30000, 30000), 300), "failed", "failed",
        "La foto es demasiado grande: 30000 x 30000 píxeles",
        "baseline header declaring 30000x30000 (2.7 GB of pixels) over 300 bytes")
    add("bomb_50000x50000_grey.jpg", truncated_scan(with_frame(grey, 50000, 50000), 300), "failed", "failed",
        "La foto es demasiado grande: 50000 x 50000 píxeles",
        "one-component header declaring 50000x50000 (a 2.5 GB palette bitmap) over 300 bytes")
    # Under the size cap, but far too little data for the picture: refused before decoding
    # instead of making up billions of pixels (tens of seconds). A flat picture in the smallest
    # coding, two bits a block, is a real picture and is decoded.
    add("bomb_46000x46000_grey_small_file.jpg", truncated_scan(with_frame(grey, 46000, 46000), 300), "failed",
        "failed", TOO_LITTLE_DATA, "one-component header declaring 46000x46000 (2.1 GB) over 300 bytes of data")
    add("bomb_27000x26000_small_file.jpg", truncated_scan(with_frame(baseline, 27000, 26000), 600), "failed",
        "failed", TOO_LITTLE_DATA, "colour header declaring 27000x26000 (2.1 GB) over 600 bytes of data")
    # Arithmetic coding packs thousands of flat blocks into a bit: past 2^18 blocks two bits a
    # block are asked of every coding, which no photo comes near.
    flat16 = b"P5\n16 16\n255\n" + bytes([90]) * 256
    noise32 = b"P5\n32 32\n255\n" + random.Random(14).randbytes(1024)
    bomb = repeat_last_scan(with_frame(cjpeg(flat16, "-grayscale", "-arithmetic", "-progressive"), 30000, 30000), 255)
    add("bomb_30000x30000_arithmetic_255_scans.jpg", bomb, "failed", "failed",
        "%s%d bytes no cabe una foto de 30000 x 30000 píxeles" % (TOO_LITTLE_DATA, len(bomb)),
        "progressive arithmetic header declaring 30000x30000 over 255 nearly empty scans: minutes of decoding")
    bomb = with_frame(cjpeg(noise32, "-grayscale", "-arithmetic"), 46000, 46000)
    add("bomb_46000x46000_arithmetic.jpg", bomb, "failed", "failed",
        "%s%d bytes no cabe una foto de 46000 x 46000 píxeles" % (TOO_LITTLE_DATA, len(bomb)),
        "arithmetic header declaring 46000x46000 over a kilobyte: enough for a flat picture, not for a photo")
    bomb = flat_progressive(2048, 2048, 20)
    add("progressive_2048x2048_21_scans.jpg", bomb, "failed", "failed",
        "%s%d bytes no caben 21 pasadas de imagen de 2048 x 2048 píxeles" % (TOO_LITTLE_DATA, len(bomb)),
        "flat 2048x2048 progressive picture of 20 empty AC scans: more passes over it than its data pays for")
    add("flat_2048x2048_smallest_coding.jpg", cjpeg(b"P5\n2048 2048\n255\n" + bytes([77]) * (2048 * 2048),
                                                     "-grayscale", "-optimize"),
        "written", "loaded", "-", "a flat 2048x2048 grey picture with its own tables: two bits a block, a real picture")
    add("width_over_65500.jpg", with_frame(baseline, width=65535), "failed", "failed", OVER_65500,
        "frame width 65535, over libjpeg's limit of 65500")
    add("height_over_65500.jpg", with_frame(baseline, height=65501), "failed", "failed", OVER_65500,
        "frame height 65501, over libjpeg's limit of 65500")
    add("zero_width.jpg", with_frame(baseline, width=0), "failed", "failed", DAMAGED, "frame width 0")
    add("zero_height.jpg", with_frame(baseline, height=0), "failed", "failed", DAMAGED,
        "frame height 0 (a DNL marker would be needed, and there is none)")

    # Frame kinds an 8-bit libjpeg does not decode.
    add("precision_12bit.jpg", with_frame(baseline, precision=12), "failed", "failed", UNSUPPORTED,
        "12-bit samples declared in a baseline frame")
    add("precision_12bit_extended.jpg", with_frame(baseline, precision=12, marker=0xC1), "failed", "failed",
        UNSUPPORTED, "extended sequential frame (SOF1) with 12-bit samples")
    add("lossless_sof3.jpg", with_frame(baseline, marker=0xC3), "failed", "failed", UNSUPPORTED,
        "lossless frame (SOF3)")
    for marker in (0xC5, 0xC6, 0xC7):
        add("hierarchical_sof%d.jpg" % (marker - 0xC0), with_frame(baseline, marker=marker), "failed", "failed",
            UNSUPPORTED, "hierarchical frame (SOF%d)" % (marker - 0xC0))
    add("hierarchical_dhp.jpg", join([Segment(0xDE, first(parse(baseline), 0xC0).payload)] + parse(baseline)),
        "failed", "failed", DAMAGED, "a DHP marker before the frame, as hierarchical files have")

    # Tables.
    add("huffman_counts_over_256.jpg", dht_counts_over_256(baseline), "failed", "failed", DAMAGED,
        "a Huffman table declaring 255 codes of 16 bits plus the rest: more than 256 symbols")
    add("huffman_undefined.jpg", scan_uses_tables(baseline, 0x23), "failed", "failed", DAMAGED,
        "the scan uses Huffman tables 2 and 3, which the file never defines")
    add("huffman_missing.jpg", without_dht(baseline), "written", "loaded", "-",
        "no Huffman tables at all: libjpeg takes the standard ones, which the file was coded with")
    add("huffman_missing_progressive.jpg", without_dht(progressive), "failed", "failed", DAMAGED,
        "progressive file without its optimised Huffman tables")
    add("quant_undefined.jpg", with_frame(baseline, quant_table=3), "failed", "failed", DAMAGED,
        "first component uses quantisation table 3, which the file never defines")
    add("quant_index_out_of_range.jpg", quant_tables(baseline, index=7), "failed", "failed", DAMAGED,
        "a quantisation table numbered 7 (at most 3 exist)")
    add("quant_all_zero.jpg", quant_tables(baseline, value=0), "written", "loaded", "-",
        "a quantisation table of zeros: a flat picture, but a picture")

    # Restart markers and damaged scan data.
    add("restart_good.jpg", restarts, "written", "loaded", "-", "restart marker after every MCU row, for reference")
    add("restart_renumbered.jpg", restarts_renumbered(restarts), "written", "loaded", "-",
        "restart markers out of sequence: libjpeg resynchronises with a warning")
    add("restart_in_garbage.jpg", restarts_in_garbage(restarts), "written", "loaded", "-",
        "junk bytes and an unknown marker before every restart marker")
    # Flipped bits are mostly corrupt data, a warning; a flip that makes a marker of a byte after
    # a 0xFF is an error.
    for kind, data, seed, written in (("baseline", baseline, 1, True), ("baseline", baseline, 2, False),
                                      ("progressive", progressive, 1, True), ("progressive", progressive, 2, True),
                                      ("arithmetic", arithmetic, 1, True), ("arithmetic", arithmetic, 2, True),
                                      ("restart", restarts, 1, True), ("restart", restarts, 2, True)):
        name = "bitflips_%s_%d.jpg" % (kind, seed)
        damaged = flip_bits(data, 12, seed)
        if written:
            add(name, damaged, "written", "loaded", "-",
                "12 bits flipped in the scan data of a %s file (seed %d): corrupt data, a warning" % (kind, seed))
        else:
            add(name, damaged, "failed", "failed", DAMAGED,
                "12 bits flipped in the scan data of a %s file (seed %d), one making the marker 0xFF04" % (kind, seed))

    # Thousands of scans: each cheap to store, each costly to decode.
    add("progressive_5000_scans.jpg", many_scans(4096, 4096, 5000), "failed", "failed", TOO_MANY_SCANS,
        "4096x4096 progressive file of 5000 scans of empty blocks: must be refused within seconds")

    # EXIF blocks.
    add("exif_orientation_6.jpg", with_exif(baseline, orientation_ifd(6)), "written", "loaded", "-",
        "sound EXIF orientation 6 (a quarter turn), for reference")
    add("exif_orientation_9.jpg", with_exif(baseline, orientation_ifd(9)), "written", "loaded", "-",
        "EXIF orientation 9, outside 1..8: the picture is taken as stored")
    add("exif_orientation_0.jpg", with_exif(baseline, orientation_ifd(0)), "written", "loaded", "-",
        "EXIF orientation 0: taken as stored")
    add("exif_ifd_past_end.jpg", with_exif(baseline, b"II*\x00" + struct.pack("<I", 0xFFFFFF00)), "written",
        "loaded", "-", "EXIF IFD0 offset far past the end of the block")
    add("exif_entry_past_end.jpg", with_exif(baseline, b"II*\x00" + struct.pack("<IH", 8, 1) +
                                              tiff_entry(0x0112, 3, 0x40000000, struct.pack("<I", 0x7FFFFFF0)) +
                                              struct.pack("<I", 0)),
        "written", "loaded", "-", "EXIF orientation entry of 2^30 values stored past the end")
    add("exif_count_past_end.jpg", with_exif(baseline, b"II*\x00" + struct.pack("<IH", 8, 0xFFFF) +
                                              tiff_entry(0x0112, 3, 1, struct.pack("<HH", 6, 0))),
        "written", "loaded", "-", "EXIF IFD0 claiming 65535 entries in a block holding one")
    add("exif_ifd_loop.jpg", with_exif(baseline, b"II*\x00" + struct.pack("<IH", 8, 2) +
                                        tiff_entry(0x0112, 3, 1, struct.pack("<HH", 6, 0)) +
                                        tiff_entry(0x8769, 4, 1, struct.pack("<I", 8)) + struct.pack("<I", 8)),
        "written", "loaded", "-", "EXIF IFD0 whose EXIF pointer and next-IFD link both lead back to itself")
    add("exif_header_only.jpg", with_exif(baseline, b"II*"), "written", "loaded", "-",
        "EXIF block ending inside its TIFF header")
    add("exif_big_endian_loop.jpg", with_exif(baseline, b"MM\x00*" + struct.pack(">IH", 8, 1) +
                                               struct.pack(">HHI", 0x8769, 4, 1) + struct.pack(">I", 8) +
                                               struct.pack(">I", 8)),
        "written", "loaded", "-", "big-endian EXIF whose sub-IFD pointer loops back to IFD0")
    add("exif_phone.jpg", with_exif(baseline, phone_exif()), "written", "loaded", "-",
        "a phone's EXIF: dates with fractions and offsets, a camera and a GPS IFD, for reference")
    add("exif_camera_big_endian.jpg", with_exif(baseline, camera_exif()), "written", "loaded", "-",
        "a camera's big-endian EXIF: maker notes, serial numbers, an owner, a thumbnail in IFD1")
    add("exif_dates_not_dates.jpg", with_exif(baseline, broken_dates_exif()), "written", "loaded", "-",
        "EXIF dates that are not dates (29 February 2023, 25:61:61, words), bad offsets and fractions")
    add("exif_outside_the_block.jpg", with_exif(baseline, outside_exif()), "written", "loaded", "-",
        "EXIF values and EXIF IFD past the end, counts of 2^32 - 1 and 2^29 rationals that wrap")
    add("exif_links_loop.jpg", with_exif(baseline, looping_exif()), "written", "loaded", "-",
        "EXIF IFD pointing to itself, GPS and interoperability IFDs to IFD0, next IFDs in a circle")
    add("exif_wrong_types.jpg", with_exif(baseline, wrong_types_exif()), "written", "loaded", "-",
        "every EXIF field stored with another type: a make as a number, dates as numbers...")
    add("exif_no_tiff.jpg", with_exif(baseline, b""), "written", "loaded", "-",
        "an APP1 segment holding only \"Exif\\0\\0\"")

    # Colour spaces.
    add("cmyk.jpg", four_component(0, 21), "written", "loaded", "-", "four-component CMYK (Adobe transform 0)")
    add("ycck.jpg", four_component(2, 22), "written", "loaded", "-", "four-component YCCK (Adobe transform 2)")
    add("cmyk_without_adobe.jpg", dc_only_baseline(16, 8, [[0, 100, -200, 300], [400, -500, 600, -700]]),
        "written", "loaded", "-", "four components and no Adobe marker: taken as CMYK")
    add("two_components.jpg", dc_only_baseline(16, 8, [[0, 100], [-200, 300]]), "failed", "failed", UNSUPPORTED,
        "two components: no colour space libjpeg can convert to colour")

    # Extreme shapes, all real pictures.
    add("size_1x1.jpg", cjpeg(photo_ppm(1, 1)), "written", "loaded", "-", "a 1x1 photo")
    add("size_65500x1.jpg", cjpeg(gradient_ppm(65500, 1)), "failed", "loaded", DOES_NOT_FIT,
        "65500x1: loads, but a 600x400 box gives it a height of 0")
    add("size_1x65500.jpg", cjpeg(gradient_ppm(1, 65500)), "failed", "loaded", DOES_NOT_FIT,
        "1x65500: loads, but a 600x400 box gives it a width of 0")
    add("size_20000x3.jpg", cjpeg(gradient_ppm(20000, 3)), "failed", "loaded", DOES_NOT_FIT,
        "20000x3: loads, but a 600x400 box gives it a height of 0")
    add("size_1200x3.jpg", cjpeg(gradient_ppm(1200, 3)), "written", "loaded", "-",
        "1200x3: the box gives 600x1, the thinnest picture that can still be written")

    for crash, name, reduce, load, message, reason in fuzz_findings():
        with open(os.path.join(CRASHES, crash), "rb") as f:
            add(name, f.read(), reduce, load, message, reason)
    return out


def exif_blocks(source, folder):
    """The EXIF APP1 payload of every file of `source` that has one, into `folder`: the seeds of
    the fuzz target that reads EXIF blocks."""
    os.makedirs(folder, exist_ok=True)
    count = 0
    for name in sorted(os.listdir(source)):
        with open(os.path.join(source, name), "rb") as f:
            data = f.read()
        at = data.find(b"\xff\xe1")
        while at >= 0 and at + 4 <= len(data):
            length = struct.unpack(">H", data[at + 2:at + 4])[0]
            payload = data[at + 4:at + 2 + length]
            if payload.startswith(b"Exif\x00\x00"):
                with open(os.path.join(folder, name + ".exif"), "wb") as f:
                    f.write(payload)
                count += 1
                break
            at = data.find(b"\xff\xe1", at + 2)
    print("%d EXIF blocks in %s" % (count, folder))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--exif-blocks":
        exif_blocks(sys.argv[2], sys.argv[3])
        return
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    made = cases()
    names = [c[0] for c in made]
    assert len(names) == len(set(names)), "two cases share a file name"
    for old in os.listdir(folder):
        if old.endswith(".jpg") and old not in names:
            os.remove(os.path.join(folder, old))
    lines = ["file\treduce\tload\tmessage\treason"]
    for name, data, reduce, load, message, reason in made:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        lines.append("\t".join((name, reduce, load, message, reason)))
    with open(os.path.join(folder, "MANIFEST.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%d files in %s" % (len(made), folder))


if __name__ == "__main__":
    main()
