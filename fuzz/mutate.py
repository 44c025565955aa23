#!/usr/bin/env python3
"""Structured mutants of the generated media (scripts/gen-media.sh).

A mutant is one change at one structure of one origin file: a field given a hostile value (a size, a
count, a time stamp, a string length, an identifier), the file cut at a structure boundary, or a tail of
zero bytes. Its name says all of it, "<origin>~<structure>~<mutation>@<hex offset><origin's extension>",
so the same name always makes the same bytes, and a seed only chooses which mutants a run takes.

  fuzz/mutate.py --media build/media --count 200 --seed 1 --out /tmp/mutants   # write a sample
  fuzz/mutate.py --media build/media --only 'real+clip~MDPR-name_len~ff@7e.rm' --out /tmp/one
  fuzz/mutate.py --media build/media --list                                    # sites per origin
"""

from __future__ import annotations

import argparse
import math
import random
import struct
import sys
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from media_structure import READERS, Site, family_of, sites_of  # noqa: E402

MIB = 1 << 20

# What each role of field is given. A field keeps its width, so the file's layout around it stays.
OPERATIONS = {
    "size": ["zero", "one", "max", "half", "double", "plus1", "minus1", "past_end"],
    "count": ["zero", "one", "max", "double"],
    "offset": ["zero", "max", "past_end"],
    "time": ["zero", "max", "jump", "back"],
    "strlen": ["zero", "ff", "plus1"],
    "id": ["flip", "zero"],
    "value": ["zero", "one", "max"],
    "float": ["zero", "nan", "inf", "negative", "huge"],
    "lacing": ["xiph", "ebml", "fixed"],
    "frame": ["bitrate_bad", "bitrate_free", "rate_bad", "layer_bad", "sync_break", "version_25"],
    "boundary": ["cut", "cut_inside", "zero_fill"],
}
# Whole-file mutations, at the file's end: megabytes of zeros, a few stray bytes.
TAIL_OPERATIONS = {"zero_tail_1m": 1 * MIB, "zero_tail_8m": 8 * MIB, "stray_tail": 0}
MEDIA_EXTENSIONS = {".mpg", ".vob", ".dat", ".mp2", ".mp3", ".wav", ".avi", ".divx", ".mkv", ".webm", ".rm",
                    ".rmvb", ".wmv", ".asf"}


@dataclass(frozen=True)
class Mutant:
    origin: Path  # relative to the media folder
    family: str
    label: str
    operation: str
    offset: int

    @property
    def name(self) -> str:
        return f"{origin_tag(self.origin)}~{self.label}~{self.operation}@{self.offset:x}{self.origin.suffix}"


def origin_tag(origin: Path) -> str:
    """The origin without its extension, folders joined by '+': how a name begins."""
    return "+".join(origin.with_suffix("").parts)


def origins(media: Path) -> list[Path]:
    """Every generated file a mutation can start from, relative to the media folder, in a stable order."""
    found = []
    for path in sorted(media.rglob("*")):
        if path.is_file() and (path.suffix.lower() in MEDIA_EXTENSIONS or path.name == "mpeg_audio_stream"):
            if path.stat().st_size >= 64:
                found.append(path.relative_to(media))
    return found


# --- values -------------------------------------------------------------------------------------------------

def _read(data: bytes, site: Site) -> int:
    raw = data[site.offset:site.offset + site.width]
    if site.encoding == "le":
        return int.from_bytes(raw, "little")
    if site.encoding == "ebml-size":
        return int.from_bytes(raw, "big") & ((1 << (7 * site.width)) - 1)
    if site.encoding == "synchsafe":
        value = 0
        for b in raw:
            value = value << 7 | (b & 0x7F)
        return value
    if site.encoding in ("pts", "scr2"):
        v = int.from_bytes(raw, "big")
        if site.encoding == "scr2":
            v >>= 10  # the extension and its marker
        return (v >> 33 & 7) << 30 | (v >> 17 & 0x7FFF) << 15 | (v >> 1 & 0x7FFF)
    return int.from_bytes(raw, "big")


def _bits(site: Site) -> int:
    return {"ebml-size": 7 * site.width, "synchsafe": 7 * site.width, "pts": 33, "scr2": 33}.get(site.encoding,
                                                                                             8 * site.width)


def _write(original: bytes, site: Site, value: int) -> bytes:
    value &= (1 << _bits(site)) - 1
    w = site.width
    if site.encoding == "le":
        return value.to_bytes(w, "little")
    if site.encoding == "ebml-size":
        return ((1 << (7 * w)) | value).to_bytes(w, "big")
    if site.encoding == "synchsafe":
        return bytes((value >> (7 * (w - 1 - k))) & 0x7F for k in range(w))
    if site.encoding == "pts":
        prefix = original[0] & 0xF0
        v = (value >> 30 & 7) << 1 | 1
        b = [prefix | v, value >> 22 & 0xFF, (value >> 15 & 0x7F) << 1 | 1, value >> 7 & 0xFF, (value & 0x7F) << 1 | 1]
        return bytes(b)
    if site.encoding == "scr2":
        ext = (original[4] & 3) << 7 | original[5] >> 1
        b = [0x40 | (value >> 30 & 7) << 3 | 4 | (value >> 28 & 3), value >> 20 & 0xFF,
             (value >> 15 & 0x1F) << 3 | 4 | (value >> 13 & 3), value >> 5 & 0xFF,
             (value & 0x1F) << 3 | 4 | (ext >> 7 & 3), (ext & 0x7F) << 1 | 1]
        return bytes(b)
    return value.to_bytes(w, "big")


def _numeric(data: bytes, site: Site, operation: str) -> bytes:
    value, top = _read(data, site), (1 << _bits(site)) - 1
    rest = len(data) - site.offset
    new = {"zero": 0, "one": 1, "max": top, "half": value // 2, "double": value * 2 + 1, "plus1": value + 1,
           "minus1": value - 1 if value else top, "past_end": min(top - 1, rest + 4096),
           # A lone jump: this one time stamp far ahead, or back, of its neighbours.
           "jump": value + (1 << (_bits(site) - 1)), "back": value - min(value, 90000) if value else top // 2,
           "ff": 0xFF if site.width == 1 else min(top, value + 0xFF)}[operation]
    if operation == "double" and value == 0:
        new = 0x7FFF
    return _write(data[site.offset:site.offset + site.width], site, min(new, top) if new >= 0 else top)


def _float(site: Site, operation: str) -> bytes:
    value = {"zero": 0.0, "nan": math.nan, "inf": math.inf, "negative": -1000.0, "huge": 1e300}[operation]
    if site.width == 4:
        return struct.pack(">f", value if operation != "huge" else 3e38)
    return struct.pack(">d", value)


def _frame_header(header: bytes, operation: str) -> bytes:
    b = bytearray(header)
    if operation == "bitrate_bad":
        b[2] |= 0xF0
    elif operation == "bitrate_free":
        b[2] &= 0x0F
    elif operation == "rate_bad":
        b[2] |= 0x0C
    elif operation == "layer_bad":
        b[1] &= 0xF9
    elif operation == "sync_break":
        b[1] &= 0x1F
    elif operation == "version_25":
        b[1] &= 0xE7
    return bytes(b)


def _lacing(flags: int, operation: str) -> bytes:
    return bytes([flags & 0xF9 | {"xiph": 2, "fixed": 4, "ebml": 6}[operation]])


def _stray_bytes(seed_text: str, count: int) -> bytes:
    rng = random.Random(seed_text)
    return bytes(rng.randrange(256) for _ in range(count))


def apply(data: bytes, site: Site, operation: str) -> bytes:
    """The origin's bytes with one mutation at one site."""
    at, end = site.offset, site.offset + site.width
    if site.role == "boundary":
        if operation == "cut":
            return data[:at]
        if operation == "cut_inside":
            return data[:min(len(data), at + 3)]
        return data[:at] + bytes(len(data) - at)
    if site.role == "strlen" and operation == "ff":
        patch = b"\xff" * site.width
    elif site.role in ("size", "count", "offset", "time", "value", "strlen"):
        patch = _numeric(data, site, operation)
    elif site.role == "float":
        patch = _float(site, operation)
    elif site.role == "id":
        patch = bytes(site.width) if operation == "zero" else bytes([data[at] ^ 0x20]) + data[at + 1:end]
    elif site.role == "lacing":
        patch = _lacing(data[at], operation)
    elif site.role == "frame":
        patch = _frame_header(data[at:end], operation)
    else:
        raise ValueError(f"no mutation for role {site.role}")
    return data[:at] + patch + data[end:]


def apply_tail(data: bytes, operation: str, name: str) -> bytes:
    if operation == "none":  # the origin as it is: a run's control
        return data
    if operation == "stray_tail":
        return data + _stray_bytes(name, 3)
    return data + bytes(TAIL_OPERATIONS[operation])


# --- the mutants of an origin, and a run's sample of them ------------------------------------------------------

class Origin:
    """One origin's bytes, family and sites, read once."""

    def __init__(self, media: Path, relative: Path):
        self.relative = relative
        self.data = (media / relative).read_bytes()
        self.family = family_of(self.data, relative.name)
        self.sites = [s for s in sites_of(self.data, self.family)
                      if s.offset + s.width <= len(self.data) and (s.width or s.offset > 0)]

    def mutants(self) -> list[Mutant]:
        found, seen = [], set()
        for site in self.sites:
            for operation in OPERATIONS[site.role]:
                mutant = Mutant(self.relative, self.family, site.label, operation, site.offset)
                if mutant.name not in seen:
                    seen.add(mutant.name)
                    found.append(mutant)
        for operation in TAIL_OPERATIONS:
            found.append(Mutant(self.relative, self.family, "file", operation, len(self.data)))
        return found

    def control(self) -> Mutant:
        """The origin unchanged, named as a mutant: what the origin itself does on this machine."""
        return Mutant(self.relative, self.family, "file", "none", len(self.data))

    def bytes_of(self, mutant: Mutant) -> bytes:
        if mutant.label == "file":
            return apply_tail(self.data, mutant.operation, mutant.name)
        for site in self.sites:
            if (site.label, site.offset) == (mutant.label, mutant.offset) and mutant.operation in OPERATIONS[site.role]:
                return apply(self.data, site, mutant.operation)
        raise KeyError(f"{mutant.name}: no such structure in {mutant.origin}")


class Catalogue:
    """Every origin of a media folder, read lazily, and the mutants they give."""

    def __init__(self, media: Path):
        self.media = media
        self._origins: dict[Path, Origin] = {}

    def origin(self, relative: Path) -> Origin:
        if relative not in self._origins:
            self._origins[relative] = Origin(self.media, relative)
        return self._origins[relative]

    def all_origins(self) -> list[Origin]:
        return [self.origin(r) for r in origins(self.media)]

    def by_name(self, name: str) -> Mutant:
        """The mutant a name stands for, with the origin it names."""
        try:
            head, rest = name.split("~", 1)
            label, rest = rest.split("~", 1)
            operation, rest = rest.split("@", 1)
            hex_offset, _, suffix = rest.partition(".")
            offset = int(hex_offset, 16)
        except ValueError:
            raise KeyError(f"{name}: not a mutant name (<origin>~<structure>~<mutation>@<hex>.<ext>)") from None
        for relative in origins(self.media):
            if origin_tag(relative) == head and relative.suffix == ("." + suffix if suffix else ""):
                origin = self.origin(relative)
                return Mutant(relative, origin.family, label, operation, offset)
        raise KeyError(f"{name}: no origin {head}.{suffix} under {self.media}")

    def bytes_of(self, mutant: Mutant) -> bytes:
        return self.origin(mutant.origin).bytes_of(mutant)


def sample(catalogue: Catalogue, count: int, seed: int, families: set[str] | None = None) -> list[Mutant]:
    """`count` mutants spread evenly over the families (all, or those named) and, within each, over the
    kinds of mutation (structure and operation), each drawn from its origins by the seed."""
    rng = random.Random(seed)
    groups: dict[str, dict[tuple[str, str], list[Mutant]]] = {}
    for origin in catalogue.all_origins():
        if families and origin.family not in families:
            continue
        for mutant in origin.mutants():
            groups.setdefault(mutant.family, {}).setdefault((mutant.label, mutant.operation), []).append(mutant)
    order = {}
    for family, kinds in groups.items():
        keys = sorted(kinds)
        rng.shuffle(keys)
        for key in keys:
            rng.shuffle(kinds[key])
        order[family] = keys
    chosen: list[Mutant] = []
    families = sorted(groups)
    cursor = {family: 0 for family in families}
    while len(chosen) < count and any(any(kinds.values()) for kinds in groups.values()):
        for family in families:
            keys = [k for k in order[family] if groups[family][k]]
            order[family] = keys
            if not keys or len(chosen) >= count:
                continue
            key = keys[cursor[family] % len(keys)]
            cursor[family] += 1
            chosen.append(groups[family][key].pop())
    return chosen


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--media", type=Path, default=Path("build/media"))
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", action="append", default=[], help="a mutant's name; may be repeated")
    parser.add_argument("--family", action="append", choices=sorted(READERS), help="only this family; may be repeated")
    parser.add_argument("--out", type=Path, help="folder the mutants are written to")
    parser.add_argument("--list", action="store_true", help="print each origin's family and how many sites it has")
    args = parser.parse_args()
    catalogue = Catalogue(args.media)
    if args.list:
        for origin in catalogue.all_origins():
            print(f"{origin.family:11} {len(origin.sites):5} sites {len(origin.mutants()):6} mutants "
                  f"{origin.relative}")
        return 0
    if args.only:
        mutants = [catalogue.by_name(n) for n in args.only]
    else:
        mutants = sample(catalogue, args.count, args.seed, set(args.family or ()))
    for mutant in mutants:
        if args.out:
            args.out.mkdir(parents=True, exist_ok=True)
            (args.out / mutant.name).write_bytes(catalogue.bytes_of(mutant))
        print(mutant.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
