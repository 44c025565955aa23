"""Where the structure of each generated media file lies: the fields a structured mutation changes.

Each reader walks one container family and answers Sites: a field (offset, width, how its value is
encoded, and what role it plays: a size, a count, a time stamp, a string length, an identifier, a plain
value) or a boundary where one structure ends and the next begins. The readers never trust what they
read: a walk stops at the first structure that does not fit in the file, so a damaged origin still
yields the sites before the damage.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass


@dataclass(frozen=True)
class Site:
    offset: int
    width: int  # bytes; 0 for a boundary
    label: str  # what the structure is, e.g. "MDPR-name_len", stable across runs
    role: str  # size, count, time, strlen, id, value, float, offset, lacing, frame, boundary
    encoding: str = "be"  # be, le, ebml-size, pts, scr2, synchsafe, float-be, raw


def _u(data: bytes, offset: int, width: int, little: bool = False) -> int | None:
    if offset < 0 or offset + width > len(data):
        return None
    return int.from_bytes(data[offset:offset + width], "little" if little else "big")


def _label(text: str) -> str:
    return "".join(c if c.isalnum() or c in "_-" else "_" for c in text)


# --- RIFF: WAVE, AVI and the Video CD's CDXA ---------------------------------------------------------------

_RIFF_CONTAINERS = (b"RIFF", b"LIST")


def _riff_fmt(data: bytes, start: int, size: int, name: str, sites: list[Site]) -> None:
    fields = [(0, 2, "format_tag", "id"), (2, 2, "channels", "count"), (4, 4, "rate", "value"),
              (8, 4, "byte_rate", "value"), (12, 2, "block_align", "size"), (14, 2, "bits", "value")]
    if size >= 18:
        fields.append((16, 2, "extra_size", "size"))
    for rel, width, what, role in fields:
        if rel + width <= size:
            sites.append(Site(start + rel, width, f"{name}-{what}", role, "le"))


_AVIH = [(0, "us_per_frame", "time"), (4, "max_bytes_per_sec", "value"), (16, "total_frames", "count"),
         (20, "initial_frames", "count"), (24, "streams", "count"), (28, "buffer_size", "size"),
         (32, "width", "value"), (36, "height", "value")]
_STRH = [(0, "type", "id"), (4, "handler", "id"), (16, "initial_frames", "count"), (20, "scale", "value"),
         (24, "rate", "value"), (28, "start", "time"), (32, "length", "count"), (36, "buffer_size", "size"),
         (44, "sample_size", "size")]
_BITMAPINFO = [(0, "header_size", "size"), (4, "width", "value"), (8, "height", "value"), (14, "bit_count", "value"),
               (16, "compression", "id"), (20, "image_size", "size")]


def _riff_index(data: bytes, start: int, size: int, sites: list[Site]) -> None:
    entries = size // 16
    picks = sorted(set(list(range(min(entries, 4))) + [entries // 2, entries - 2, entries - 1]))
    for n in picks:
        if 0 <= n < entries:
            at = start + 16 * n
            sites += [Site(at, 4, "idx1-chunk_id", "id", "raw"), Site(at + 4, 4, "idx1-flags", "value", "le"),
                      Site(at + 8, 4, "idx1-offset", "offset", "le"), Site(at + 12, 4, "idx1-size", "size", "le")]


def _riff_odml_index(data: bytes, start: int, size: int, name: str, sites: list[Site]) -> None:
    if size < 24:
        return
    sites += [Site(start + 4, 4, f"{name}-entries", "count", "le"), Site(start + 8, 4, f"{name}-chunk_id", "id", "raw")]
    in_use = _u(data, start + 4, 4, True) or 0
    if name == "indx":  # the super index: where each standard index lies and what it covers
        for n in range(min(in_use, 2)):
            at = start + 24 + 16 * n
            if at + 16 <= start + size:
                sites += [Site(at, 8, "indx-offset", "offset", "le"), Site(at + 8, 4, "indx-size", "size", "le"),
                          Site(at + 12, 4, "indx-duration", "time", "le")]
    else:
        sites.append(Site(start + 12, 8, f"{name}-base_offset", "offset", "le"))


def _riff_walk(data: bytes, begin: int, end: int, depth: int, context: dict, sites: list[Site]) -> None:
    pos = begin
    while pos + 8 <= end and depth < 6:
        ck = data[pos:pos + 4]
        size = _u(data, pos + 4, 4, True)
        if size is None:
            return
        raw = ck.decode("latin-1")
        # Per-stream chunk ids (00dc, 01wb, ix00) are one kind of structure each, whatever the number.
        name = raw
        if len(raw) == 4 and raw[:2].isdigit():
            name = "stream_chunk"
        elif raw.startswith("ix") and raw[2:].isdigit():
            name = "ix__"
        name = _label(name.strip() or "blank")
        if ck in _RIFF_CONTAINERS and pos + 12 <= end:
            name = f"{name}_{_label(data[pos + 8:pos + 12].decode('latin-1').strip())}"
        sites += [Site(pos, 0, name, "boundary"), Site(pos, 4, f"{name}-id", "id", "raw"),
                  Site(pos + 4, 4, f"{name}-size", "size", "le")]
        body = pos + 8
        body_end = min(body + size, end)
        if ck in _RIFF_CONTAINERS:
            sites.append(Site(body + 4, 0, f"{name}-first_child", "boundary"))
            _riff_walk(data, body + 4, body_end, depth + 1, context, sites)
        elif ck == b"fmt ":
            _riff_fmt(data, body, body_end - body, "fmt", sites)
        elif ck == b"fact" and size >= 4:
            sites.append(Site(body, 4, "fact-samples", "count", "le"))
        elif ck == b"avih":
            sites += [Site(body + r, 4, f"avih-{w}", role, "le") for r, w, role in _AVIH if r + 4 <= size]
        elif ck == b"strh":
            context["stream_type"] = data[body:body + 4]
            sites += [Site(body + r, 4, f"strh-{w}", role, "raw" if role == "id" else "le")
                      for r, w, role in _STRH if r + 4 <= size]
        elif ck == b"strf":
            if context.get("stream_type") == b"vids":
                sites += [Site(body + r, 2 if r == 14 else 4, f"strf_video-{w}", role, "raw" if role == "id" else "le")
                          for r, w, role in _BITMAPINFO if r + 4 <= size]
            else:
                _riff_fmt(data, body, body_end - body, "strf_audio", sites)
        elif ck == b"idx1":
            _riff_index(data, body, body_end - body, sites)
        elif ck == b"indx" or name == "ix__":
            _riff_odml_index(data, body, body_end - body, name, sites)
        elif ck == b"dmlh" and size >= 4:
            sites.append(Site(body, 4, "dmlh-total_frames", "count", "le"))
        elif ck == b"data" and size > 16:
            sites.append(Site(body + size // 2, 0, "data-middle", "boundary"))
            sites.append(Site(body + (size // 2 | 1), 0, "data-odd", "boundary"))
        if size > end - body:
            return
        pos = body + size + (size & 1)
    if pos < len(data) and depth == 0:
        sites.append(Site(pos, 0, "after_riff", "boundary"))


def riff_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    _riff_walk(data, 0, len(data), 0, {}, sites)
    return sites


# --- MPEG program streams: pack headers, system headers, PES packets -------------------------------------------

def _pes_header(data: bytes, pos: int, sid: int, name: str, sites: list[Site]) -> None:
    if _u(data, pos + 6, 1) is None:
        return
    if data[pos + 6] & 0xC0 == 0x80:  # MPEG-2 PES header
        flags = _u(data, pos + 7, 1) or 0
        header_len = _u(data, pos + 8, 1) or 0
        sites.append(Site(pos + 8, 1, f"{name}-header_length", "size"))
        if flags & 0x80:
            sites.append(Site(pos + 9, 5, f"{name}-pts", "time", "pts"))
        if flags & 0xC0 == 0xC0:
            sites.append(Site(pos + 14, 5, f"{name}-dts", "time", "pts"))
        payload = pos + 9 + header_len
        if sid == 0xBD and payload + 4 <= len(data):
            sub = data[payload]
            if 0x80 <= sub <= 0x8F or 0xA0 <= sub <= 0xA7:
                family = "ac3_dts" if sub < 0xA0 else "lpcm"
                sites += [Site(payload, 1, f"private-substream_id", "id", "raw"),
                          Site(payload + 1, 1, f"private_{family}-frame_count", "count"),
                          Site(payload + 2, 2, f"private_{family}-first_unit", "size")]
                if family == "lpcm":
                    sites.append(Site(payload + 5, 1, "private_lpcm-format", "value"))
        return
    at = pos + 6  # MPEG-1: stuffing, then the buffer size, then the time stamps
    while at < len(data) and data[at] == 0xFF and at < pos + 22:
        at += 1
    if at < len(data) and data[at] & 0xC0 == 0x40:
        at += 2
    if at < len(data) and data[at] & 0xE0 == 0x20:
        sites.append(Site(at, 5, f"{name}-pts", "time", "pts"))


def program_stream_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    pos = data.find(b"\x00\x00\x01\xba")
    n = len(data)
    while 0 <= pos < n - 4:
        if data[pos:pos + 3] != b"\x00\x00\x01":
            pos = data.find(b"\x00\x00\x01", pos + 1)
            continue
        code = data[pos + 3]
        if code == 0xBA:
            sites.append(Site(pos, 0, "pack", "boundary"))
            if pos + 14 <= n and data[pos + 4] & 0xC0 == 0x40:
                sites += [Site(pos + 4, 6, "pack-scr", "time", "scr2"), Site(pos + 10, 3, "pack-mux_rate", "value"),
                          Site(pos + 13, 1, "pack-stuffing", "size")]
                pos += 14 + (data[pos + 13] & 7)
            elif pos + 12 <= n and data[pos + 4] & 0xF0 == 0x20:
                sites += [Site(pos + 4, 5, "pack1-scr", "time", "pts"), Site(pos + 9, 3, "pack1-mux_rate", "value")]
                pos += 12
            else:
                pos += 4
        elif code == 0xBB and pos + 12 <= n:
            length = _u(data, pos + 4, 2) or 0
            sites += [Site(pos, 0, "system_header", "boundary"), Site(pos + 4, 2, "system_header-length", "size"),
                      Site(pos + 9, 1, "system_header-audio_bound", "count")]
            pos += 6 + length
        elif code >= 0xBC and pos + 6 <= n:
            length = _u(data, pos + 4, 2) or 0
            name = {0xBC: "psm", 0xBD: "private", 0xBE: "padding", 0xBF: "private2"}.get(code)
            if name is None:
                name = "pes_video" if code & 0xF0 == 0xE0 else "pes_audio" if code & 0xE0 == 0xC0 else "pes_other"
            sites += [Site(pos, 0, name, "boundary"), Site(pos + 3, 1, f"{name}-stream_id", "id", "raw"),
                      Site(pos + 4, 2, f"{name}-length", "size")]
            if code not in (0xBC, 0xBE, 0xBF):
                _pes_header(data, pos, code, name, sites)
            pos += 6 + length
        else:
            if code == 0xB3 and pos + 8 <= n:  # a sequence header inside a video packet
                sites += [Site(pos + 4, 3, "sequence_header-size", "value"),
                          Site(pos + 7, 1, "sequence_header-rate", "value")]
            pos = data.find(b"\x00\x00\x01", pos + 4)
    return sites


# --- MPEG audio: the ID3v2 tag, frame headers, the Xing or Info frame, the ID3v1 tag ---------------------------

_BITRATES = {
    (1, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (1, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (2, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (2, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
_RATES = {1: [44100, 48000, 32000], 2: [22050, 24000, 16000], 25: [11025, 12000, 8000]}


def mpeg_audio_frame_length(header: bytes) -> int | None:
    if len(header) < 4 or header[0] != 0xFF or header[1] & 0xE0 != 0xE0:
        return None
    version = {3: 1, 2: 2, 0: 25}.get((header[1] >> 3) & 3)
    layer = {3: 1, 2: 2, 1: 3}.get((header[1] >> 1) & 3)
    bitrate_index, rate_index = header[2] >> 4, (header[2] >> 2) & 3
    if version is None or layer is None or bitrate_index in (0, 15) or rate_index == 3:
        return None
    table = _BITRATES[(1, layer)] if version == 1 else _BITRATES[(2, 1 if layer == 1 else 2)]
    bitrate, rate, padding = table[bitrate_index] * 1000, _RATES[version][rate_index], (header[2] >> 1) & 1
    if layer == 1:
        return (12 * bitrate // rate + padding) * 4
    return (144 if layer == 2 or version == 1 else 72) * bitrate // rate + padding


def mpeg_audio_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    pos = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        major = data[3]
        sites += [Site(3, 1, "id3v2-version", "value"), Site(5, 1, "id3v2-flags", "value"),
                  Site(6, 4, "id3v2-size", "size", "synchsafe")]
        size = 0
        for b in data[6:10]:
            size = size << 7 | (b & 0x7F)
        end = 10 + size
        at = 10
        while at + 10 <= min(end, len(data)) and data[at:at + 4].isalnum():
            sites += [Site(at, 0, "id3v2_frame", "boundary"),
                      Site(at + 4, 4, "id3v2_frame-size", "size", "synchsafe" if major >= 4 else "be")]
            frame = _u(data, at + 4, 4) or 0
            if major >= 4:
                frame = sum((frame >> (8 * k) & 0x7F) << (7 * k) for k in range(4))
            at += 10 + frame
        pos = end
        sites.append(Site(pos, 0, "after_id3v2", "boundary"))
    # The first frame is where the sync word starts a frame whose successor is also a frame.
    first = None
    search = pos
    while search < min(len(data), pos + 65536):
        at = data.find(b"\xff", search)
        if at < 0:
            break
        length = mpeg_audio_frame_length(data[at:at + 4])
        if length and (at + length >= len(data) or mpeg_audio_frame_length(data[at + length:at + length + 4])):
            first = at
            break
        search = at + 1
    frames = []
    at = first
    while at is not None and at + 4 <= len(data):
        length = mpeg_audio_frame_length(data[at:at + 4])
        if not length:
            break
        frames.append(at)
        at += length
    picks = sorted(set(frames[:6] + frames[len(frames) // 2:len(frames) // 2 + 2] + frames[-2:]))
    for at in picks:
        sites += [Site(at, 0, "frame", "boundary"), Site(at, 4, "frame-header", "frame", "raw")]
    if frames:
        for tag in (b"Xing", b"Info"):
            rel = data.find(tag, frames[0], frames[0] + 40)
            if rel > 0:
                flags = _u(data, rel + 4, 4) or 0
                sites.append(Site(rel + 4, 4, "xing-flags", "value"))
                if flags & 1:
                    sites.append(Site(rel + 8, 4, "xing-frames", "count"))
                if flags & 3 == 3:
                    sites.append(Site(rel + 12, 4, "xing-bytes", "size"))
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        sites += [Site(len(data) - 128, 0, "id3v1", "boundary"), Site(len(data) - 128, 3, "id3v1-tag", "id", "raw")]
    return sites


# --- Matroska and WebM: EBML elements ------------------------------------------------------------------------

_MASTERS = {0x1A45DFA3: "EBML", 0x18538067: "Segment", 0x114D9B74: "SeekHead", 0x4DBB: "Seek", 0x1549A966: "Info",
            0x1654AE6B: "Tracks", 0xAE: "TrackEntry", 0xE0: "Video", 0xE1: "Audio", 0x1F43B675: "Cluster",
            0xA0: "BlockGroup", 0x1C53BB6B: "Cues", 0xBB: "CuePoint", 0xB7: "CueTrackPositions",
            0x1254C367: "Tags", 0x7373: "Tag", 0x67C8: "SimpleTag", 0x63C0: "Targets", 0x1043A770: "Chapters",
            0x45B9: "EditionEntry", 0xB6: "ChapterAtom", 0x6D80: "ContentEncodings", 0x6240: "ContentEncoding"}
# Leaves whose value a mutation changes, with the role it plays.
_LEAVES = {0xE7: ("Timecode", "time"), 0x2AD7B1: ("TimecodeScale", "value"), 0x4489: ("Duration", "float"),
           0xD7: ("TrackNumber", "value"), 0x83: ("TrackType", "value"), 0x86: ("CodecID", "id"),
           0x9F: ("Channels", "count"), 0xB5: ("SamplingFrequency", "float"), 0x6264: ("BitDepth", "value"),
           0xB0: ("PixelWidth", "value"), 0xBA: ("PixelHeight", "value"), 0x23E383: ("DefaultDuration", "time"),
           0xF1: ("CueClusterPosition", "offset"), 0xB3: ("CueTime", "time"), 0xF7: ("CueTrack", "value"),
           0x53AC: ("SeekPosition", "offset"), 0x53AB: ("SeekID", "id"), 0x4286: ("EBMLVersion", "value"),
           0x42F7: ("EBMLReadVersion", "value"), 0x42F2: ("EBMLMaxIDLength", "value"),
           0x42F3: ("EBMLMaxSizeLength", "value"), 0x4282: ("DocType", "id"), 0x4287: ("DocTypeVersion", "value"),
           0xFB: ("ReferenceBlock", "time"), 0x9B: ("BlockDuration", "time"), 0x56AA: ("CodecDelay", "time"),
           0x56BB: ("SeekPreRoll", "time"), 0x55EE: ("MaxBlockAdditionID", "value")}
_BLOCKS = {0xA3: "SimpleBlock", 0xA1: "Block"}


def _vint(data: bytes, pos: int, keep_marker: bool) -> tuple[int, int] | None:
    if pos >= len(data) or data[pos] == 0:
        return None
    width = 8 - data[pos].bit_length() + 1
    if pos + width > len(data):
        return None
    value = int.from_bytes(data[pos:pos + width], "big")
    if not keep_marker:
        value &= (1 << (7 * width)) - 1
    return value, width


def _ebml_walk(data: bytes, begin: int, end: int, depth: int, counts: dict, sites: list[Site]) -> None:
    pos = begin
    while pos < end and depth < 8:
        ident = _vint(data, pos, True)
        if ident is None:
            return
        eid, id_width = ident
        size = _vint(data, pos + id_width, False)
        if size is None:
            return
        value, size_width = size
        body = pos + id_width + size_width
        unknown = value == (1 << (7 * size_width)) - 1
        body_end = end if unknown else min(body + value, end)
        name = _MASTERS.get(eid) or _BLOCKS.get(eid) or _LEAVES.get(eid, (f"x{eid:X}",))[0]
        # Clusters and blocks repeat: the first few and one later each give sites.
        counts[name] = counts.get(name, 0) + 1
        seen = counts[name]
        keep = seen <= 4 or seen in (8, 32, 128)
        if keep:
            sites += [Site(pos, 0, name, "boundary"), Site(pos, id_width, f"{name}-id", "id", "raw"),
                      Site(pos + id_width, size_width, f"{name}-size", "size", "ebml-size")]
        if eid in _MASTERS:
            _ebml_walk(data, body, body_end, depth + 1, counts, sites)
        elif keep and eid in _LEAVES and 0 < value <= 8 and body + value <= len(data):
            what, role = _LEAVES[eid]
            if role == "float" and value not in (4, 8):
                role = "value"
            sites.append(Site(body, value, f"{what}-value", role, "float-be" if role == "float" else "be"))
        elif keep and eid in _BLOCKS:
            track = _vint(data, body, False)
            if track and body + track[1] + 3 <= len(data):
                at = body + track[1]
                sites += [Site(body, track[1], f"{name}-track", "value", "ebml-size"),
                          Site(at, 2, f"{name}-timecode", "time"), Site(at + 2, 1, f"{name}-flags", "lacing", "raw")]
        if unknown:
            return
        pos = body + value


def matroska_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    _ebml_walk(data, 0, len(data), 0, {}, sites)
    return sites


# --- RealMedia: chunks, stream properties and their strings, packets, the index ------------------------------

def _rm_props(start: int, fields, prefix: str) -> list[Site]:
    return [Site(start + rel, width, f"{prefix}-{what}", role) for rel, width, what, role in fields]


_PROP = [(10, 4, "max_bitrate", "value"), (18, 4, "max_packet", "size"), (22, 4, "avg_packet", "size"),
         (26, 4, "packets", "count"), (30, 4, "duration", "time"), (34, 4, "preroll", "time"),
         (38, 4, "index_offset", "offset"), (42, 4, "data_offset", "offset"), (46, 2, "streams", "count")]
_MDPR = [(10, 2, "stream_number", "value"), (20, 4, "max_packet", "size"), (28, 4, "start_time", "time"),
         (32, 4, "preroll", "time"), (36, 4, "duration", "time")]
# The RealAudio version 4 header inside an audio stream's properties.
_RA4 = [(4, 2, "version", "value"), (18, 4, "header_size", "size"), (22, 2, "flavor", "value"),
        (24, 4, "coded_frame_size", "size"), (40, 2, "sub_packet_h", "count"), (42, 2, "frame_size", "size"),
        (44, 2, "sub_packet_size", "size"), (48, 2, "sample_rate", "value"), (52, 2, "sample_size", "value"),
        (54, 2, "channels", "count"), (56, 1, "interleaver_len", "strlen"), (61, 1, "codec_len", "strlen")]
_VIDO = [(12, 2, "width", "value"), (14, 2, "height", "value"), (22, 4, "fps", "value")]


def _rm_type_specific(data: bytes, at: int, length: int, sites: list[Site]) -> None:
    if data[at:at + 4] == b".ra\xfd" and _u(data, at + 4, 2) == 4:
        sites += [Site(at + rel, w, f"ra4-{what}", role) for rel, w, what, role in _RA4 if rel + w <= length]
    elif data[at + 4:at + 8] == b"VIDO":
        sites += [Site(at + rel, w, f"vido-{what}", role) for rel, w, what, role in _VIDO if rel + w <= length]
        sites.append(Site(at + 8, 4, "vido-fourcc", "id", "raw"))


def realmedia_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    pos = 0
    n = len(data)
    while pos + 10 <= n:
        ck = data[pos:pos + 4]
        size = _u(data, pos + 4, 4) or 0
        name = _label(ck.decode("latin-1"))
        sites += [Site(pos, 0, name, "boundary"), Site(pos, 4, f"{name}-id", "id", "raw"),
                  Site(pos + 4, 4, f"{name}-size", "size")]
        if ck == b".RMF":
            sites.append(Site(pos + 14, 4, "RMF-headers", "count"))
        elif ck == b"PROP":
            sites += _rm_props(pos, _PROP, "PROP")
        elif ck == b"MDPR":
            sites += _rm_props(pos, _MDPR, "MDPR")
            at = pos + 40
            for what in ("name_len", "mime_len"):
                if at < n:
                    sites.append(Site(at, 1, f"MDPR-{what}", "strlen"))
                    at += 1 + data[at]
            if at + 4 <= n:
                sites.append(Site(at, 4, "MDPR-type_specific_len", "size"))
                _rm_type_specific(data, at + 4, _u(data, at, 4) or 0, sites)
        elif ck == b"CONT":
            at = pos + 10
            for what in ("title_len", "author_len", "copyright_len", "comment_len"):
                if at + 2 <= n:
                    sites.append(Site(at, 2, f"CONT-{what}", "strlen"))
                    at += 2 + (_u(data, at, 2) or 0)
        elif ck == b"DATA":
            sites += [Site(pos + 10, 4, "DATA-packets", "count"), Site(pos + 14, 4, "DATA-next", "offset")]
            at, end, index = pos + 18, min(pos + size, n), 0
            while at + 12 <= end:
                length = _u(data, at + 2, 2) or 0
                if index < 6 or index % 50 == 0:
                    sites += [Site(at, 0, "packet", "boundary"), Site(at, 2, "packet-version", "value"),
                              Site(at + 2, 2, "packet-length", "size"), Site(at + 4, 2, "packet-stream", "value"),
                              Site(at + 6, 4, "packet-timestamp", "time"), Site(at + 11, 1, "packet-flags", "value")]
                if length < 12:
                    break
                at += length
                index += 1
        elif ck == b"INDX":
            sites += [Site(pos + 10, 4, "INDX-entries", "count"), Site(pos + 16, 4, "INDX-next", "offset")]
            at, end = pos + 20, min(pos + size, n)
            for record in range(3):
                if at + 14 <= end:
                    sites += [Site(at + 2, 4, "index-timestamp", "time"), Site(at + 6, 4, "index-offset", "offset"),
                              Site(at + 10, 4, "index-packet", "count")]
                    at += 14
        if size < 10:
            break
        pos += size
    return sites


# --- Windows Media: ASF objects -----------------------------------------------------------------------------

def _guid(text: str) -> bytes:
    a, b, c, d, e = text.split("-")
    return struct.pack("<IHH", int(a, 16), int(b, 16), int(c, 16)) + bytes.fromhex(d + e)


_ASF = {_guid("75B22630-668E-11CF-A6D9-00AA0062CE6C"): "header",
        _guid("75B22636-668E-11CF-A6D9-00AA0062CE6C"): "data",
        _guid("33000890-E5B1-11CF-89F4-00A0C90349CB"): "simple_index",
        _guid("8CABDCA1-A947-11CF-8EE4-00C00C205365"): "file_properties",
        _guid("B7DC0791-A9B7-11CF-8EE6-00C00C205365"): "stream_properties",
        _guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365"): "header_extension",
        _guid("75B22633-668E-11CF-A6D9-00AA0062CE6C"): "content_description",
        _guid("86D15240-311D-11D0-A3A4-00A0C90348F6"): "codec_list",
        _guid("7BF875CE-468D-11D1-8D82-006097C9A2B2"): "stream_bitrates",
        _guid("14E6A5CB-C672-4332-8399-A96952065B5A"): "extended_stream_properties"}
_AUDIO_MEDIA = _guid("F8699E40-5B4D-11CF-A8FD-00805F5C442B")
_VIDEO_MEDIA = _guid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B")
_FILE_PROPERTIES = [(40, 8, "file_size", "size"), (56, 8, "packets", "count"), (64, 8, "play_duration", "time"),
                    (72, 8, "send_duration", "time"), (80, 8, "preroll", "time"), (88, 4, "flags", "value"),
                    (92, 4, "min_packet", "size"), (96, 4, "max_packet", "size")]


def _asf_stream(data: bytes, pos: int, sites: list[Site]) -> None:
    sites += [Site(pos + 56, 8, "stream_properties-time_offset", "time", "le"),
              Site(pos + 64, 4, "stream_properties-type_len", "size", "le"),
              Site(pos + 68, 4, "stream_properties-correction_len", "size", "le"),
              Site(pos + 72, 2, "stream_properties-flags", "value", "le")]
    kind = data[pos + 24:pos + 40]
    at = pos + 78
    if kind == _AUDIO_MEDIA:
        _riff_fmt(data, at, _u(data, pos + 64, 4, True) or 0, "asf_audio", sites)
    elif kind == _VIDEO_MEDIA:
        sites += [Site(at, 4, "asf_video-width", "value", "le"), Site(at + 4, 4, "asf_video-height", "value", "le"),
                  Site(at + 9, 2, "asf_video-format_size", "size", "le")]
        sites += [Site(at + 11 + r, 2 if r == 14 else 4, f"asf_bitmap-{w}", role, "raw" if role == "id" else "le")
                  for r, w, role in _BITMAPINFO]


def _var(code: int) -> int:
    return (0, 1, 2, 4)[code & 3]


def _asf_packet(data: bytes, at: int, sites: list[Site]) -> None:
    n = len(data)
    if at >= n:
        return
    if data[at] & 0x80:  # error correction data
        at += 1 + (data[at] & 0x0F)
    if at + 2 > n:
        return
    length_flags, property_flags = data[at], data[at + 1]
    sites.append(Site(at, 1, "packet-length_flags", "value"))
    at += 2
    for what, code in (("length", length_flags >> 5), ("sequence", length_flags >> 1), ("padding", length_flags >> 3)):
        width = _var(code)
        if width:
            sites.append(Site(at, width, f"packet-{what}", "value" if what == "sequence" else "size", "le"))
        at += width
    sites += [Site(at, 4, "packet-send_time", "time", "le"), Site(at + 4, 2, "packet-duration", "time", "le")]
    at += 6
    if length_flags & 1:  # multiple payloads: their count and sizes' width
        sites.append(Site(at, 1, "packet-payload_flags", "value"))
        at += 1
    sites.append(Site(at, 1, "payload-stream", "value"))
    at += 1 + _var(property_flags >> 4)
    offset_width = _var(property_flags >> 2)
    if offset_width:
        sites.append(Site(at, offset_width, "payload-object_offset", "offset", "le"))
    at += offset_width
    replicated_width = _var(property_flags)
    if replicated_width:
        sites.append(Site(at, replicated_width, "payload-replicated_len", "size", "le"))
        replicated = _u(data, at, replicated_width, True) or 0
        at += replicated_width
        if replicated >= 8:
            sites += [Site(at, 4, "payload-object_size", "size", "le"), Site(at + 4, 4, "payload-pts", "time", "le")]


def _asf_walk(data: bytes, begin: int, end: int, depth: int, context: dict, sites: list[Site]) -> None:
    pos = begin
    while pos + 24 <= end and depth < 4:
        name = _ASF.get(data[pos:pos + 16], "object")
        size = _u(data, pos + 16, 8, True) or 0
        sites += [Site(pos, 0, name, "boundary"), Site(pos, 16, f"{name}-guid", "id", "raw"),
                  Site(pos + 16, 8, f"{name}-size", "size", "le")]
        if name == "header":
            sites.append(Site(pos + 24, 4, "header-objects", "count", "le"))
            _asf_walk(data, pos + 30, min(pos + size, end), depth + 1, context, sites)
        elif name == "header_extension":
            sites.append(Site(pos + 42, 4, "header_extension-data_size", "size", "le"))
            _asf_walk(data, pos + 46, min(pos + size, end), depth + 1, context, sites)
        elif name == "file_properties":
            sites += [Site(pos + r, w, f"file_properties-{what}", role, "le") for r, w, what, role in _FILE_PROPERTIES]
            context["packet_size"] = _u(data, pos + 92, 4, True) or 0
        elif name == "stream_properties":
            _asf_stream(data, pos, sites)
        elif name == "content_description":
            sites += [Site(pos + 24 + 2 * k, 2, f"content_description-len{k}", "strlen", "le") for k in range(5)]
        elif name == "codec_list":
            sites.append(Site(pos + 40, 4, "codec_list-entries", "count", "le"))
        elif name == "data":
            sites.append(Site(pos + 40, 8, "data-packets", "count", "le"))
            step = context.get("packet_size", 0)
            if step > 0:
                total = (min(pos + size, end) - (pos + 50)) // step
                for k in sorted(set([0, 1, 2, 3, total // 2, total - 1])):
                    if 0 <= k < total:
                        sites.append(Site(pos + 50 + k * step, 0, "packet", "boundary"))
                        _asf_packet(data, pos + 50 + k * step, sites)
        elif name == "simple_index":
            sites += [Site(pos + 40, 8, "simple_index-interval", "time", "le"),
                      Site(pos + 48, 4, "simple_index-max_packets", "count", "le"),
                      Site(pos + 52, 4, "simple_index-entries", "count", "le"),
                      Site(pos + 56, 4, "simple_index-packet", "offset", "le")]
        if size < 24:
            return
        pos += size


def asf_sites(data: bytes) -> list[Site]:
    sites: list[Site] = []
    _asf_walk(data, 0, len(data), 0, {}, sites)
    return sites


# --- which reader a file takes -------------------------------------------------------------------------------

READERS = {"mpeg-ps": program_stream_sites, "mpeg-audio": mpeg_audio_sites, "wav": riff_sites, "avi": riff_sites,
           "matroska": matroska_sites, "realmedia": realmedia_sites, "asf": asf_sites}


def family_of(data: bytes, name: str) -> str:
    """The container family by the file's first bytes, else by its extension."""
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        return "wav"
    if data[:4] == b"RIFF" and data[8:12] in (b"AVI ", b"AVIX"):
        return "avi"
    if data[:4] == b"\x1a\x45\xdf\xa3":
        return "matroska"
    if data[:4] == b".RMF":
        return "realmedia"
    if data[:16] == _guid("75B22630-668E-11CF-A6D9-00AA0062CE6C"):
        return "asf"
    if data[:4] == b"\x00\x00\x01\xba" or (data[:4] == b"RIFF" and data[8:12] == b"CDXA"):
        return "mpeg-ps"
    if data[:3] == b"ID3" or mpeg_audio_frame_length(data[:4]):
        return "mpeg-audio"
    ext = name.rsplit(".", 1)[-1].lower() if "." in name else ""
    by_extension = {"wav": "wav", "avi": "avi", "divx": "avi", "mkv": "matroska", "webm": "matroska",
                    "rm": "realmedia", "rmvb": "realmedia", "wmv": "asf", "asf": "asf", "mp2": "mpeg-audio",
                    "mp3": "mpeg-audio"}
    return by_extension.get(ext, "mpeg-ps")


def sites_of(data: bytes, family: str) -> list[Site]:
    sites = READERS[family](data)
    if family == "mpeg-ps" and data[:4] == b"RIFF":  # the Video CD's RIFF wrapper around its sectors
        sites = riff_sites(data) + sites
    return sites
