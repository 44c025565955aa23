#!/usr/bin/env python3
"""The mutation run's tools: the structure readers find what each family's files are made of, a mutation
changes exactly the structure its name says, a name makes the same bytes again, and the runner's watchdog
tells a hang, a crash, a slow call and an undocumented answer from a host that plays normally.

Usage: mutation_test.py MEDIA_DIR"""

import argparse
import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "fuzz"))
import mutate  # noqa: E402
import mutation_run  # noqa: E402
from media_structure import Site  # noqa: E402

MEDIA = Path(sys.argv.pop(1)) if len(sys.argv) > 1 else Path("build/media")

# One origin of each family, and structures its reader must find in it.
FAMILIES = [
    ("program.vob", "mpeg-ps", ["pack-scr", "pes_video-pts", "pes_video-length", "pes_audio-pts"]),
    ("videocd.dat", "mpeg-ps", ["RIFF_CDXA-size", "pack1-scr", "pes_video-length"]),
    ("real/ac3.vob", "mpeg-ps", ["private_ac3_dts-frame_count", "private-pts"]),
    ("tagged.mp3", "mpeg-audio", ["id3v2-size", "id3v2_frame-size", "frame-header"]),
    ("tone.mp2", "mpeg-audio", ["frame-header"]),
    ("tone.wav", "wav", ["RIFF_WAVE-size", "fmt-channels", "data-size"]),
    ("clip.avi", "avi", ["LIST_hdrl-size", "avih-streams", "strh-rate", "strf_video-width", "idx1-offset",
                         "stream_chunk-size"]),
    ("clip.mkv", "matroska", ["Segment-size", "Cluster-size", "Timecode-value", "SimpleBlock-timecode",
                              "CodecID-value", "TimecodeScale-value"]),
    ("clip.rm", "realmedia", ["PROP-duration", "MDPR-name_len", "MDPR-mime_len", "MDPR-type_specific_len",
                              "DATA-packets", "packet-length", "packet-timestamp"]),
    ("clip.wmv", "asf", ["header-objects", "file_properties-packets", "stream_properties-type_len", "data-packets",
                         "packet-send_time"]),
]


class Readers(unittest.TestCase):
    def test_each_family_shows_its_structures(self):
        catalogue = mutate.Catalogue(MEDIA)
        for name, family, labels in FAMILIES:
            with self.subTest(origin=name):
                origin = catalogue.origin(Path(name))
                self.assertEqual(origin.family, family)
                found = {s.label for s in origin.sites}
                self.assertEqual([l for l in labels if l not in found], [])

    def test_every_field_reads_back_as_it_is_written(self):
        # A value written in a field's own encoding (time stamps with their marker bits, EBML sizes with
        # their width marker, synchsafe sizes) gives the origin's bytes again: an encoding that does not
        # would mutate more than the field.
        catalogue = mutate.Catalogue(MEDIA)
        for name, _, _ in FAMILIES:
            origin = catalogue.origin(Path(name))
            changed = []
            for site in origin.sites:
                if site.width and site.role in ("size", "count", "time", "value", "offset", "strlen"):
                    raw = origin.data[site.offset:site.offset + site.width]
                    if mutate._write(raw, site, mutate._read(origin.data, site)) != raw:
                        changed.append(site)
            self.assertEqual(changed[:3], [], f"{len(changed)} fields of {name} change when written back")


class Mutations(unittest.TestCase):
    def test_a_mutation_changes_its_structure_only(self):
        pts = bytes([0x21, 0x00, 0x01, 0x00, 0x01])  # an MPEG time stamp of 0 with its marker bits
        data = b"head" + pts + b"tail"
        cases = [
            (Site(4, 5, "pes-pts", "time", "pts"), "jump", b"head" + bytes([0x29, 0x00, 0x01, 0x00, 0x01]) + b"tail"),
            (Site(4, 5, "pes-pts", "time", "pts"), "max", b"head" + bytes([0x2F, 0xFF, 0xFF, 0xFF, 0xFF]) + b"tail"),
            (Site(0, 1, "MDPR-name_len", "strlen"), "ff", b"\xff" + data[1:]),
            (Site(4, 2, "chunk-size", "size", "le"), "max", b"head\xff\xff" + data[6:]),
            (Site(4, 2, "element-size", "size", "ebml-size"), "zero", b"head\x40\x00" + data[6:]),
            (Site(4, 0, "pack", "boundary"), "cut", b"head"),
            (Site(4, 0, "pack", "boundary"), "zero_fill", b"head" + bytes(len(data) - 4)),
        ]
        for site, operation, expected in cases:
            with self.subTest(site=site.label, operation=operation):
                self.assertEqual(mutate.apply(data, site, operation), expected)

    def test_a_zero_tail_appends_megabytes_of_zeros(self):
        tail = mutate.apply_tail(b"abc", "zero_tail_8m", "x")
        self.assertEqual(len(tail), 3 + 8 * mutate.MIB)
        self.assertEqual(tail[:3], b"abc")
        self.assertEqual(tail.count(0), 8 * mutate.MIB)

    def test_a_name_makes_the_same_bytes_again_and_a_seed_the_same_sample(self):
        catalogue = mutate.Catalogue(MEDIA)
        first = mutate.sample(catalogue, 140, 7)
        self.assertEqual([m.name for m in first], [m.name for m in mutate.sample(mutate.Catalogue(MEDIA), 140, 7)])
        self.assertEqual({m.family for m in first}, {family for _, family, _ in FAMILIES})
        again = mutate.Catalogue(MEDIA)
        for mutant in first:
            with self.subTest(mutant=mutant.name):
                self.assertEqual(again.bytes_of(again.by_name(mutant.name)), catalogue.bytes_of(mutant))


# Hosts that stand in for mutant_host, each doing one thing the watchdog must see.
FAKE_HOSTS = {
    "plays": "say '> OpenFileRm'; say '< OpenFileRm 0 1200'; say '> CloseFileRm'; say '< CloseFileRm 0 10'; "
             "say 'peak 1000'",
    "hangs": "say '> OpenFileRm'; sleep 30",
    "hangs_between_calls": "say '> OpenFileRm'; say '< OpenFileRm 0 10'; sleep 30",
    "crashes": "say '> PlayFileRm'; kill -SEGV $$",
    "slow": "say '> OpenFileRm'; say '< OpenFileRm 0 1500000'; say 'peak 1000'",
    "undocumented": "say '> OpenFileRm'; say '< OpenFileRm -12345 10'; say '> GetMediaStateRm'; "
                    "say '< GetMediaStateRm 9 10'; say 'peak 1000'",
    "exits_badly": "say '> InitDriverRm'; exit 3",
    "leaves_a_child": "(sleep 30) & say '> OpenFileRm'; say '< OpenFileRm 0 10'; say 'peak 1000'",
    # 20 MB held by the shell: within the memory limit, past an address space of 12 MB.
    "maps_20_mb": "say '> OpenFileRm'; x=$(head -c 20000000 /dev/zero | tr '\\0' a); say '< OpenFileRm 0 10'; "
                  "say 'peak 1000'",
}


class Watchdog(unittest.TestCase):
    def outcome(self, behaviour: str, address_space_mb: int = 0, hang_ms: int = 400) -> mutation_run.Outcome:
        with tempfile.TemporaryDirectory() as build:
            host = Path(build) / "mutant_host"
            host.write_text(f"#!/bin/sh\nsay() {{ echo \"$1\"; }}\n{FAKE_HOSTS[behaviour]}\n")
            host.chmod(host.stat().st_mode | stat.S_IXUSR)
            args = argparse.Namespace(build=Path(build), media=MEDIA, slow_ms=1000, hang_ms=hang_ms,
                                      memory_limit_mb=300, memory_cap_mb=2048, address_space_mb=address_space_mb,
                                      keep=None, work=Path(build), results=None, jobs=1)
            runner = mutation_run.Runner(args)
            mutant = runner.catalogue.origin(Path("tone.wav")).control()
            outcome = runner.run([mutant])[0]
            self.assertEqual(os.listdir(build), ["mutant_host"], "the mutant's folder is removed")
            return outcome

    def test_each_failure_is_told_apart(self):
        cases = [
            ("plays", []),
            ("hangs", ["hang in OpenFileRm"]),
            ("hangs_between_calls", ["hang in after OpenFileRm"]),
            ("crashes", ["crash SIGSEGV"]),
            ("slow", ["slow OpenFileRm"]),
            ("undocumented", ["undocumented GetMediaStateRm = 9", "undocumented OpenFileRm = -12345"]),
            ("exits_badly", ["crash exit 3"]),
            ("leaves_a_child", []),
        ]
        for behaviour, failures in cases:
            with self.subTest(host=behaviour):
                self.assertEqual(self.outcome(behaviour).failures(300 * 1024), failures)

    def test_a_host_that_maps_past_its_address_space_fails(self):
        # Filling the 20 MB takes a while on a busy machine: no hang is judged here.
        for address_space_mb, failures in ((0, []), (12, ["crash SIGSEGV"])):
            with self.subTest(address_space_mb=address_space_mb):
                outcome = self.outcome("maps_20_mb", address_space_mb=address_space_mb, hang_ms=10000)
                self.assertEqual(outcome.failures(300 * 1024), failures)


if __name__ == "__main__":
    unittest.main()
