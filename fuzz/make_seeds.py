#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets to fuzz/corpus/.

Each seed is a well-formed case in the harness's input format (see the
*_harness.h files): a dynamic label, a slideshow image through X-PAD in
variable and short X-PAD, MOT data groups and segments in and out of order,
repeated, with a time, a header update, long parameters, round robin wrap.
The fuzzer mutates from there. Run it after changing a harness format:
    python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    reg = 0xFFFF
    for b in data:
        reg ^= b << 8
        for _ in range(8):
            reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else reg << 1
            reg &= 0xFFFF
    return reg ^ 0xFFFF


def with_crc(data):
    c = crc16(data)
    return bytes(data) + bytes([c >> 8, c & 0xFF])


# --- broadcast structures -------------------------------------------------

def dl_segment(toggle, first, last, field2, chars):
    """Dynamic label segment (EN 300 401, 7.4.5.2): prefix, characters, CRC."""
    b0 = (toggle << 7) | (first << 6) | (last << 5) | (len(chars) - 1)
    return with_crc(bytes([b0, field2 << 4]) + bytes(chars))


def dl_command(toggle, command):
    return with_crc(bytes([(toggle << 7) | 0x10 | command, 0x00]))


def dgli(length):
    """Data group length indicator: 14-bit length and its CRC."""
    return with_crc(bytes([length >> 8 & 0x3F, length & 0xFF]))


def data_group(dg_type, last, segment_number, transport_id, segment, repetition=0, extension=None,
               crc=True):
    """MSC data group with session header and a transport id (EN 300 401, 5.3.3)."""
    b0 = (0x80 if extension is not None else 0) | (0x40 if crc else 0) | 0x20 | 0x10 | dg_type
    out = bytes([b0, 0x00])
    if extension is not None:
        out += struct.pack('>H', extension)
    out += struct.pack('>H', (last << 15) | segment_number)
    out += bytes([0x12]) + struct.pack('>H', transport_id)
    out += bytes([(repetition << 5) | (len(segment) >> 8), len(segment) & 0xFF]) + bytes(segment)
    return with_crc(out) if crc else out + b'\x00\x00'


def mot_core(body_size, header_size, content_type=2, subtype=1):
    """MOT header core (EN 301 234, 6.1): BodySize 28, HeaderSize 13, type 6, subtype 9 bits."""
    v = (body_size << 28) | (header_size << 15) | (content_type << 9) | subtype
    return v.to_bytes(7, 'big')


def mot_header(body_size, params, content_type=2, subtype=1):
    ext = b''.join(params)
    return mot_core(body_size, 7 + len(ext), content_type, subtype) + ext


def param(param_id, data):
    if len(data) == 0:
        return bytes([param_id])
    if len(data) == 1:
        return bytes([0x40 | param_id]) + data
    if len(data) == 4:
        return bytes([0x80 | param_id]) + data
    if len(data) < 128:
        return bytes([0xC0 | param_id, len(data)]) + data
    return bytes([0xC0 | param_id, 0x80 | (len(data) >> 8), len(data) & 0xFF]) + data


TRIGGER_NOW = param(5, b'\x00\x00\x00\x00')
TIME_LATER = param(5, bytes([0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6]))  # long form: validity 1


def name(transport_id):
    return param(12, b'\x00' + b'%04d.jpg' % transport_id)


def jpeg_body(size, seed):
    body = bytearray([0xFF, 0xD8, 0xFF, 0xE0])
    x = seed
    while len(body) < size - 2:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        body.append(x >> 16 & 0xFF)
    return bytes(body[:size - 2]) + b'\xFF\xD9'


def segments(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)] or [b'']


def mot_object_groups(transport_id, body, header_params=None, segment_size=100):
    """Data groups of one image: the header (type 3), then the body (type 4)."""
    params = header_params if header_params is not None else [TRIGGER_NOW, name(transport_id)]
    groups = [data_group(3, 1, 0, transport_id, mot_header(len(body), params))]
    parts = segments(body, segment_size)
    for i, part in enumerate(parts):
        groups.append(data_group(4, int(i == len(parts) - 1), i, transport_id, part))
    return groups


# --- audio frames -----------------------------------------------------------

K48 = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0]
K24 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0]
XPAD_LENGTHS = [4, 6, 8, 12, 16, 24, 32, 48]


class Shape:
    def __init__(self, khz, kbps, mono=False):
        self.khz, self.kbps, self.mono = khz, kbps, mono
        self.index = (K48 if khz == 48 else K24).index(kbps)
        self.length = 3 * kbps if khz == 48 else 6 * kbps
        per_channel = kbps if mono else kbps // 2
        self.scf = 2 if khz == 48 and per_channel < 56 else 4

    def selector(self):
        return (0x80 if self.khz == 48 else 0x00) | self.index


def frame(shape, xpad, fpad0, fpad1):
    """A whole frame: header, silence, X-PAD backwards before the ScF-CRC, F-PAD."""
    L, S = shape.length, shape.scf
    f = bytearray(L)
    f[0] = 0xFF
    f[1] = 0xFD if shape.khz == 48 else 0xF5
    f[2] = (shape.index << 4) | 0x04
    f[3] = 0xC0 if shape.mono else 0x00
    assert len(xpad) + S + 2 + 4 <= L, 'X-PAD does not fit'
    for k, b in enumerate(xpad):
        f[L - 3 - S - k] = b
    f[L - 2], f[L - 1] = fpad0, fpad1
    return bytes(f)


def variable_frame(shape, fields, ci_flag=1):
    """Variable X-PAD: a CI list (with end marker below four CIs), then the subfields."""
    cis, data = bytearray(), bytearray()
    for app_type, payload in fields:
        li = next(i for i, n in enumerate(XPAD_LENGTHS) if n >= len(payload))
        cis.append((li << 5) | app_type)
        data += payload + bytes(XPAD_LENGTHS[li] - len(payload))
    if len(fields) < 4:
        cis.append(0x00)
    return frame(shape, bytes(cis + data), 0x20, 0x02 if ci_flag else 0x00)


def short_frame(shape, four, ci_flag):
    return frame(shape, bytes(four), 0x10, 0x02 if ci_flag else 0x00)


def harness_frames(shape, frames):
    return b''.join(bytes([shape.selector()]) + f for f in frames)


def xpad_data_group_frames(shape, group, chunk):
    """A length indicator, then the data group in type 12 / 13 subfields."""
    out = [variable_frame(shape, [(1, dgli(len(group)))])]
    for i in range(0, len(group), chunk):
        out.append(variable_frame(shape, [(12 if i == 0 else 13, group[i:i + chunk])]))
    return out


def ci_less_data_group_frames(shape, group, chunk):
    """As a real encoder sends it: the first frame has a CI (type 12), the
    following ones carry no CI and continue the subfield (type 13)."""
    out = [variable_frame(shape, [(1, dgli(len(group)))])]
    out.append(variable_frame(shape, [(12, group[:chunk])]))
    # A CI-less frame carries as many X-PAD bytes as the one before: CIs included.
    size = chunk + 2
    for i in range(chunk, len(group), size):
        part = group[i:i + size].ljust(size, b'\x00')
        out.append(frame(shape, part, 0x20, 0x00))
    return out


def short_data_group_frames(shape, group):
    """Short X-PAD: indicator head (CI 1) and tail, then CI 12 with 3 bytes and 4-byte continuations."""
    li = dgli(len(group))
    out = [short_frame(shape, b'\x01' + li[:3], 1), short_frame(shape, li[3:] + b'\x00\x00\x00', 0)]
    out.append(short_frame(shape, b'\x0c' + group[:3].ljust(3, b'\x00'), 1))
    for i in range(3, len(group), 4):
        out.append(short_frame(shape, group[i:i + 4].ljust(4, b'\x00'), 0))
    return out


# --- the seeds --------------------------------------------------------------

def seeds_frames():
    s80 = Shape(48, 80)
    s48 = Shape(48, 48, mono=True)
    s8 = Shape(24, 8)
    label = dl_segment(0, 1, 1, 0, b'Korvane')
    two = [dl_segment(1, 1, 0, 0, b'0123456789abcdef'), dl_segment(1, 0, 1, 1, b'ghij')]
    yield 'label-only-segment', harness_frames(s80, [variable_frame(s80, [(2, label)])])
    yield 'label-two-segments', harness_frames(s80, [variable_frame(s80, [(2, two[0])]),
                                                     variable_frame(s80, [(2, two[1])])])
    yield 'label-command', harness_frames(s80, [variable_frame(s80, [(2, dl_command(0, 1))])])
    body = jpeg_body(300, 7)
    road = []
    for g in mot_object_groups(7, body):
        road += xpad_data_group_frames(s80, g, 24)
    yield 'slide-variable', harness_frames(s80, road)
    ci_less = []
    for g in mot_object_groups(8, body):
        ci_less += ci_less_data_group_frames(s80, g, 24)
    yield 'slide-ci-less', harness_frames(s80, ci_less)
    mixed = [variable_frame(s80, [(2, label), (1, dgli(20)), (12, b'\x00' * 4)])] + road[:3]
    yield 'label-and-indicator', harness_frames(s80, mixed)
    small = mot_object_groups(3, jpeg_body(20, 3), segment_size=20)
    short_road = []
    for g in small:
        short_road += short_data_group_frames(s48, g)
    yield 'slide-short', harness_frames(s48, short_road)
    yield 'short-no-ci-first', harness_frames(s48, [short_frame(s48, b'\x61\x00\x48\x69', 0)])
    # Four CIs of 48 bytes announce 196 bytes in a 48-byte frame (X-PAD byte 0 at 41).
    yield 'ci-list-past-frame', harness_frames(s8, [frame(s8, b'\xe2\xe2\xe2\xe2' + b'\x00' * 30, 0x20, 0x02)])
    four = variable_frame(Shape(48, 128), [(2, label), (12, b'\x01' * 6), (13, b'\x02' * 8), (4, b'\x03' * 4)])
    yield 'four-cis', harness_frames(Shape(48, 128), [four])
    yield 'refused-headers', bytes([0x80, 0xFF, 0xFD, 0x04, 0x8F, 0xFF, 0xFD, 0xF4, 0x95, 0xFF, 0xFD, 0x00])
    big = Shape(48, 384)
    yield 'largest-frame', harness_frames(big, [variable_frame(big, [(2, label)])])
    # The start of the demo stream that `korvane build-stream` made: labels,
    # a clear display command and the first slide in CI-less continuations.
    demo = os.path.join(HERE, '..', 'examples', 'demo.mp2')
    if os.path.exists(demo):
        s128 = Shape(48, 128)
        with open(demo, 'rb') as f:
            stream = f.read(130 * s128.length)
        frames = [stream[i:i + s128.length] for i in range(0, len(stream), s128.length)]
        yield 'demo-first-slide', harness_frames(s128, frames)


def dg_record(group, fix):
    return bytes([1 if fix else 0]) + struct.pack('>H', len(group)) + group


def seeds_datagroups():
    body = jpeg_body(250, 11)
    groups = mot_object_groups(9, body)
    yield 'object-in-order', b''.join(dg_record(g, False) for g in groups)
    yield 'object-body-first', b''.join(dg_record(g, False) for g in groups[1:] + groups[:1])
    yield 'extension-field', dg_record(data_group(3, 1, 0, 4, mot_header(10, [TRIGGER_NOW]), extension=0xABCD), False)
    no_session = with_crc(bytes([0x43, 0x00, 0x00, 0x05]) + mot_header(5, []))
    yield 'no-session-header', dg_record(no_session, False)
    uaf = with_crc(bytes([0x73, 0x00, 0x80, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0x00, 0x03, 1, 2, 3]))
    yield 'end-user-address', dg_record(uaf, False)
    tid_short = with_crc(bytes([0x74, 0x00, 0x80, 0x00, 0x11, 0x12, 0x00, 0x02, 0xFF, 0xD8]))
    yield 'transport-id-flag-short', dg_record(tid_short, False)
    yield 'no-crc-flag', dg_record(data_group(3, 1, 0, 1, mot_header(3, []), crc=False), True)
    yield 'crc-fixed-up', dg_record(data_group(4, 1, 0, 1, b'\x01\x02\x03', crc=False), True)
    yield 'tiny-groups', dg_record(b'', False) + dg_record(b'\x73', True) + dg_record(b'\x73\x00', True) + \
        dg_record(b'\x73\x00\x80', True)
    # A segment size that runs past the data group's end.
    lying = bytearray(data_group(4, 1, 0, 2, b'\x00' * 8, crc=False))
    lying[7] = 0x1F
    lying[8] = 0xFF
    yield 'segment-size-past-end', dg_record(bytes(lying), True)
    # Longer than one 16-bit CRC bit count reaches (8,193 bytes).
    yield 'beyond-crc-reach', dg_record(data_group(4, 1, 0, 3, b'\x55' * 8191), False)


def mot_record(dg_type, last, number, transport_id, segment, repetition=0):
    control = (1 if dg_type == 4 else 0) | (last << 1) | (repetition << 5)
    if dg_type not in (3, 4):
        control = 0x04 | (dg_type << 4)
    return bytes([control]) + struct.pack('>HHH', number, transport_id, len(segment)) + segment


def object_records(transport_id, body, params=None, segment_size=100, header_last=True):
    params = params if params is not None else [TRIGGER_NOW, name(transport_id)]
    recs = [mot_record(3, int(header_last), 0, transport_id, mot_header(len(body), params))]
    parts = segments(body, segment_size)
    for i, part in enumerate(parts):
        recs.append(mot_record(4, int(i == len(parts) - 1), i, transport_id, part))
    return recs


def seeds_mot():
    body = jpeg_body(350, 5)
    recs = object_records(12, body)
    yield 'object-in-order', b'\x00' + b''.join(recs)
    yield 'object-body-first', b'\x00' + b''.join(recs[1:] + recs[:1])
    yield 'body-out-of-order', b'\x00' + b''.join([recs[0], recs[1], recs[4], recs[3], recs[2]])
    yield 'repeated-last-after-delivery', b'\x00' + b''.join(recs + [recs[-1], recs[0]])
    header = mot_header(len(body), [TRIGGER_NOW, name(12)])
    split = [mot_record(3, 1, 1, 12, header[10:]), mot_record(3, 0, 0, 12, header[:10])]
    yield 'header-last-first', b'\x00' + b''.join(split + recs[1:])
    held = object_records(13, body, params=[TIME_LATER])
    update = mot_record(3, 1, 0, 13, mot_header(0, [TRIGGER_NOW], content_type=5, subtype=0))
    yield 'held-then-update', b'\x00' + b''.join(held + [update])
    long_params = [param(12, b'\x00' + b'n' * 149), param(11, b'\x00' + b'L' * 16), param(10, b'\x07'),
                   param(10, b'\x00\x00\x00\x07'), param(6, b'\x01\x02\x03\x04'), param(8, b'\x01' * 6),
                   param(7, b'\x00\x00\x10\x00'), param(4, bytes([0xB8, 0xA4, 0x03, 0x1E])), TRIGGER_NOW,
                   param(0, b''), param(63, b'\x01' * 3)]
    yield 'long-parameters', b'\x00' + b''.join(object_records(14, body, params=long_params))
    truncated = mot_header(len(body), [TRIGGER_NOW])[:-2]
    yield 'header-size-mismatch', b'\x00' + mot_record(3, 1, 0, 15, truncated)
    wrap = []
    for t in range(100, 112):
        wrap += object_records(t, jpeg_body(30, t), segment_size=30)
    yield 'round-robin-wrap', b'\x00' + b''.join(wrap)
    yield 'size-mismatch-body', b'\x00' + b''.join(object_records(16, body)[:1] +
                                                   object_records(16, body[:200])[1:])
    yield 'other-types', b'\x00' + mot_record(5, 1, 0, 1, b'\x01\x02') + mot_record(0, 1, 0, 1, b'\x01')
    not_jfif = mot_record(3, 1, 0, 17, mot_header(len(body), [], 2, 3))
    yield 'not-jfif', b'\x00' + b''.join([not_jfif] + object_records(17, body)[1:])
    yield 'alloc-failure-3', b'\x03' + b''.join(recs)
    yield 'alloc-failure-7', b'\x07' + b''.join(recs)


def regress_frames():
    """Inputs that once broke the decoder (tests/regress/frames/)."""
    s80 = Shape(48, 80)
    first = dl_segment(0, 1, 0, 0, b'Weekend: jazz & ')
    last = dl_segment(0, 0, 1, 1, b'soul')
    # The last segment again, its first segment lost: once appended a second "soul".
    yield 'label-last-segment-repeated', harness_frames(s80, [variable_frame(s80, [(2, first)]),
                                                              variable_frame(s80, [(2, last)]),
                                                              variable_frame(s80, [(2, last)])])


# --- DAB+ (TS 102 563) ------------------------------------------------------

def frame_pad(shape, f, xpad=64):
    """The PAD of a frame as it is carried: the last xpad bytes of its X-PAD
    area in broadcast order (X-PAD byte 0 last), then the F-PAD."""
    L, S = shape.length, shape.scf
    return bytes(f[L - 2 - S - xpad:L - 2 - S]) + bytes(f[L - 2:L])


def dse(pad):
    """A data stream element: ID_DSE, tag 0, aligned, count (and esc_count)."""
    count = bytes([len(pad)]) if len(pad) < 255 else bytes([255, len(pad) - 255])
    return bytes([0x81]) + count + pad


# Silent channel pair element and END, as build-stream writes them.
SILENT_CPE_END = bytes([0x20, 0x64, 0x00, 0x01, 0x90, 0x00, 0x0E])


def aac_pad_records(items):
    """Harness records: (is_pad, bytes)."""
    out = bytearray()
    for is_pad, data in items:
        sel = (1 if is_pad else 0) | (2 if len(data) > 255 else 0)
        out.append(sel)
        out += bytes([len(data) >> 8, len(data) & 0xFF]) if len(data) > 255 else bytes([len(data)])
        out += data
    return bytes(out)


GF_EXP = [0] * 512
GF_LOG = [0] * 256
_x = 1
for _i in range(255):
    GF_EXP[_i] = _x
    GF_LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= 0x11D
for _i in range(255, 512):
    GF_EXP[_i] = GF_EXP[_i - 255]


def gf_mul(a, b):
    return 0 if a == 0 or b == 0 else GF_EXP[GF_LOG[a] + GF_LOG[b]]


RS_GEN = [1]
for _i in range(10):  # roots alpha^0 .. alpha^9
    nxt = [0] * (len(RS_GEN) + 1)
    for j, c in enumerate(RS_GEN):
        nxt[j] ^= c
        nxt[j + 1] ^= gf_mul(c, GF_EXP[_i])
    RS_GEN = nxt


def rs_parity(data):
    """The 10 parity bytes of RS(120, 110) over data, systematic."""
    reg = [0] * 10
    for b in data:
        fb = b ^ reg[0]
        reg = reg[1:] + [0]
        if fb:
            for j in range(10):
                reg[j] ^= gf_mul(fb, RS_GEN[j + 1])
    return bytes(reg)


def fire_code(nine):
    reg = 0
    for b in nine:
        for i in range(7, -1, -1):
            top = ((reg >> 15) ^ (b >> i)) & 1
            reg = (reg << 1) & 0xFFFF
            if top:
                reg ^= 0x782F
    return reg


def superframe(s, aus, dac=1, sbr=0):
    """A superframe of 120 s bytes: header, start table, the AUs (each padded
    with zeros to an equal share) with their CRCs, Fire code, RS parity."""
    count = {(0, 1): 2, (1, 1): 3, (0, 0): 4, (1, 0): 6}[(dac, sbr)]
    assert len(aus) == count
    first = {2: 5, 3: 6, 4: 8, 6: 11}[count]
    share = (110 * s - first) // count
    starts = [first + k * share for k in range(count)] + [110 * s]
    asf = bytearray(110 * s)
    asf[2] = (dac << 6) | (sbr << 5) | (1 << 4)
    for k in range(1, count):
        bit = 24 + 12 * (k - 1)
        v = starts[k]
        if bit % 8 == 0:
            asf[bit // 8] = v >> 4
            asf[bit // 8 + 1] |= (v & 0x0F) << 4
        else:
            asf[bit // 8] |= v >> 8
            asf[bit // 8 + 1] = v & 0xFF
    for k in range(count):
        n = starts[k + 1] - starts[k] - 2
        au = aus[k][:n].ljust(n, b'\x00')
        asf[starts[k]:starts[k] + n] = au
        asf[starts[k] + n:starts[k] + n + 2] = struct.pack('>H', crc16(au))
    asf[0:2] = struct.pack('>H', fire_code(asf[2:11]))
    sf = bytearray(120 * s)
    sf[:110 * s] = asf
    for j in range(s):
        parity = rs_parity(bytes(sf[i * s + j] for i in range(110)))
        for i in range(10):
            sf[(110 + i) * s + j] = parity[i]
    return bytes(sf)


def dabplus_stream(s, pads, per=6):
    """Superframes whose AUs carry the PADs in order (F-PAD only after them)."""
    aus = [dse(p) + SILENT_CPE_END for p in pads]
    while len(aus) % per:
        aus.append(dse(b'\x00\x00') + SILENT_CPE_END)
    dac, sbr = {2: (0, 1), 3: (1, 1), 4: (0, 0), 6: (1, 0)}[per]
    return b''.join(superframe(s, aus[i:i + per], dac, sbr) for i in range(0, len(aus), per))


def pad_roads():
    s80 = Shape(48, 80)
    s48 = Shape(48, 48, mono=True)
    two = [dl_segment(1, 1, 0, 0, b'0123456789abcdef'), dl_segment(1, 0, 1, 1, b'ghij')]
    label = [frame_pad(s80, variable_frame(s80, [(2, t)])) for t in two]
    body = jpeg_body(300, 9)
    ci_less = []
    for g in mot_object_groups(9, body):
        ci_less += [frame_pad(s80, f) for f in ci_less_data_group_frames(s80, g, 24)]
    short = []
    for g in mot_object_groups(4, jpeg_body(20, 4), segment_size=20):
        short += [frame_pad(s48, f, 4) for f in short_data_group_frames(s48, g)]
    return label, ci_less, short


def seeds_aac_pad():
    label, ci_less, short = pad_roads()
    yield 'au-label-two-segments', aac_pad_records([(False, dse(p) + SILENT_CPE_END) for p in label])
    yield 'au-slide-ci-less', aac_pad_records([(False, dse(p) + SILENT_CPE_END) for p in ci_less])
    yield 'pad-slide-short', aac_pad_records([(True, p) for p in short])
    mixed = [(False, SILENT_CPE_END + dse(label[0]))] + [(False, b'\x81\x30' + label[1][:20])]
    mixed += [(False, b'\x81\xff\x05' + b'\x00' * 30), (True, b'\x20'), (True, bytes(258)), (False, b'')]
    yield 'au-refused', aac_pad_records(mixed + [(False, dse(p)) for p in label])
    yield 'au-longest-pad', aac_pad_records([(False, dse(bytes(255) + b'\x20\x02') + SILENT_CPE_END)])


def seeds_superframes():
    label, ci_less, short = pad_roads()
    clean = dabplus_stream(12, label + ci_less)
    yield 'label-and-slide-s12', b'\x00' + clean
    yield 'piecewise-s12', b'\x80' + clean
    yield 'three-aus-s6', b'\x00' + dabplus_stream(6, label + ci_less[:9], per=3)
    yield 'two-aus-s4', b'\x00' + dabplus_stream(4, label, per=2)
    yield 'four-aus-s8', b'\x00' + dabplus_stream(8, label + ci_less[:4], per=4)
    damaged = bytearray(clean)
    for i in range(4 * 12):
        damaged[1440 + 200 + i] ^= 0x55  # corrected
    for i in range(7 * 12):
        damaged[3 * 1440 + 30 + i] ^= 0xAA  # beyond the code
    yield 'damaged-s12', b'\x00' + bytes(damaged)
    yield 'garbage-first-s12', b'\x00' + bytes(range(256)) * 3 + clean
    yield 'fix-up-s3', bytes([0x40 | 2]) + bytes(360 * 4)


def main():
    for target, seeds in (('frames', seeds_frames), ('datagroups', seeds_datagroups), ('mot', seeds_mot),
                          ('aac_pad', seeds_aac_pad), ('superframes', seeds_superframes)):
        folder = os.path.join(HERE, 'corpus', target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        for seed_name, data in seeds():
            with open(os.path.join(folder, seed_name), 'wb') as f:
                f.write(data)
    regress = os.path.join(HERE, '..', 'tests', 'regress', 'frames')
    os.makedirs(regress, exist_ok=True)
    for input_name, data in regress_frames():
        with open(os.path.join(regress, input_name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
