#!/usr/bin/env python3
"""Plays structured mutants (fuzz/mutate.py), each in a fresh host process, under a watchdog per export.

For each mutant: build/mutant_host plays it on the GStreamer installation, headless, its sound to a WAV
file; this runner reads what the host calls and answers (fuzz/mutant_host.cpp), and records a crash (the
host died of a signal), a hang (one call over the hang limit: the host's process group is killed), slow
calls (over the slow limit, by name), answers the documentation does not give, and the host's peak
memory. It prints a table per media family and per mutation, then every failing mutant with the command
that reproduces it, and exits non-zero when any mutant failed.

  fuzz/mutation_run.py --count 2000 --jobs 4                   # a run: 2,000 mutants and the controls
  fuzz/mutation_run.py --only 'real+clip~MDPR-name_len~ff@7e.rm' --keep /tmp/m   # one mutant again
"""

from __future__ import annotations

import argparse
import collections
import json
import os
import re
import selectors
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent


# --- what the documentation gives ----------------------------------------------------------------------------

def documented_open_codes(result_codes: Path) -> set[int]:
    """What OpenFileRm may answer in soft mode: the codes shared by all recipes, and each soft-mode recipe's."""
    text = result_codes.read_text()
    section = text.split("## OpenFileRm", 1)[1]
    shared, *recipes = section.split("\n### ")
    codes = {-100} | {int(c) for c in re.findall(r"^\| (-?\d+) \|", shared, re.M)}
    for recipe in recipes:
        modes = re.search(r"^- driver modes: (.*)$", recipe, re.M)
        if modes and "soft" in modes.group(1):
            codes |= {int(c) for c in re.findall(r"^\| (-?\d+) \|", recipe, re.M)}
    return codes


class Answers:
    """Which answer of which export is documented (docs/result-codes.md, include/vodengine.h)."""

    def __init__(self, result_codes: Path):
        self.open_codes = documented_open_codes(result_codes)

    def documented(self, call: str, value: int) -> bool:
        if call == "InitDriverRm":
            return value in (0, 1, -1)
        if call == "OpenFileRm":
            return value in self.open_codes
        if call == "GetMediaStateRm":
            return 0 <= value <= 5
        if call in ("GetPositionRm", "GetMediaLengthRm", "GetAudioTrackRm"):
            return value >= 0  # milliseconds and a count
        return True


# --- one mutant in one process ----------------------------------------------------------------------------------

@dataclass
class Outcome:
    name: str
    family: str
    label: str
    operation: str
    opened: int | None = None
    length: int | None = None  # what GetMediaLengthRm answered
    crash: str = ""  # the signal, or the exit status, of a host that did not end normally
    hang: str = ""  # the call the watchdog killed the host in
    slow: list = field(default_factory=list)  # [call, ms]
    undocumented: list = field(default_factory=list)  # [call, answer]
    peak_kib: int = 0
    capped: bool = False  # killed for its memory, over the cap
    seconds: float = 0.0
    log_tail: str = ""

    def failures(self, memory_limit_kib: int) -> list[str]:
        found = []
        if self.crash:
            found.append(f"crash {self.crash}")
        if self.hang:
            found.append(f"hang in {self.hang}")
        if self.capped:
            found.append("memory cap")
        elif self.peak_kib > memory_limit_kib:
            found.append("memory over limit")
        found += sorted({f"slow {call}" for call, _ in self.slow})
        found += sorted({f"undocumented {call} = {value}" for call, value in self.undocumented})
        return found


def _status_kib(pid: int, key: str) -> int:
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


class Runner:
    def __init__(self, args: argparse.Namespace):
        self.args = args
        self.host = args.build / "mutant_host"
        self.catalogue = mutate.Catalogue(args.media)
        self.answers = Answers(ROOT / "docs" / "result-codes.md")
        self.lock = threading.Lock()
        self.work = Path(tempfile.mkdtemp(prefix="vod-mutants-", dir=args.work))

    def environment(self, folder: Path) -> dict:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY") and
               not k.startswith("VODENGINE_")}
        env.update(VODENGINE_INSTALLATION="gst", VODENGINE_HEADLESS="1",
                   VODENGINE_AUDIO_OUT=str(folder / "sound.wav"), VODENGINE_LOG=str(folder / "engine.log"),
                   XDG_CONFIG_HOME=str(folder / "config"))
        return env

    def run_one(self, mutant: mutate.Mutant) -> Outcome:
        outcome = Outcome(mutant.name, mutant.family, mutant.label, mutant.operation)
        folder = Path(tempfile.mkdtemp(dir=self.work))
        with self.lock:  # the catalogue reads each origin once
            content = self.catalogue.bytes_of(mutant)
        path = folder / mutant.name
        path.write_bytes(content)
        del content
        started = time.monotonic()
        with open(folder / "stderr", "wb") as errors:
            self._play(path, folder, errors, outcome)
        outcome.seconds = round(time.monotonic() - started, 2)
        if outcome.failures(self.args.memory_limit_mb * 1024):
            tail = b""
            for log in ("engine.log", "stderr"):
                if (folder / log).exists():
                    tail += (folder / log).read_bytes()[-1500:]
            outcome.log_tail = tail.decode("utf-8", "replace")
            if self.args.keep:
                self.args.keep.mkdir(parents=True, exist_ok=True)
                path.replace(self.args.keep / mutant.name)
        shutil.rmtree(folder)
        return outcome

    def _play(self, path: Path, folder: Path, errors, outcome: Outcome) -> None:
        hang_s = self.args.hang_ms / 1000
        cap_kib = self.args.memory_cap_mb * 1024
        # prlimit bounds what the host may map and then runs it in its own place, so that an allocation the
        # machine would grant lazily fails as on a machine without that much memory.
        bound = ["prlimit", f"--as={self.args.address_space_mb * 1024 * 1024}"] if self.args.address_space_mb else []
        process = subprocess.Popen(bound + [str(self.host), str(path)], stdout=subprocess.PIPE, stderr=errors,
                                   env=self.environment(folder), start_new_session=True)
        selector = selectors.DefaultSelector()
        selector.register(process.stdout, selectors.EVENT_READ)
        pending, call, since, seen_peak, killed = b"", "start", time.monotonic(), 0, False
        open_pipe = True
        while True:
            # Between calls the host only sleeps a poll's interval: silence as long as a call's limit is a
            # hang as well, named after the last call it made.
            ready = selector.select(timeout=0.1) if open_pipe else (time.sleep(0.1) or [])
            for _ in ready:
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    open_pipe = False
                    selector.unregister(process.stdout)
                    break
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    call, since = self._line(line.decode("latin-1").split(), call, since, outcome)
            if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                break  # ended; a process it left may still hold the pipe, so the end is not read from it
            seen_peak = max(seen_peak, _status_kib(process.pid, "VmHWM:"))
            if seen_peak > cap_kib:
                outcome.capped = True
            elif time.monotonic() - since <= hang_s:
                continue
            else:
                outcome.hang = call
            killed = True
            os.killpg(process.pid, signal.SIGKILL)
            break
        while open_pipe and selector.select(timeout=0):
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            pending += chunk
        for line in pending.split(b"\n"):
            call, since = self._line(line.decode("latin-1").split(), call, since, outcome)
        selector.close()
        # What the host left behind in its group goes with it; until the host is reaped the group is ours.
        os.killpg(process.pid, signal.SIGKILL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        process.stdout.close()
        if not outcome.peak_kib:
            outcome.peak_kib = max(seen_peak, usage.ru_maxrss)
        if not killed and os.WIFSIGNALED(status):
            outcome.crash = signal.Signals(os.WTERMSIG(status)).name
        elif not killed and os.WEXITSTATUS(status) != 0:
            outcome.crash = f"exit {os.WEXITSTATUS(status)}"

    def _line(self, words: list[str], call: str, since: float, outcome: Outcome) -> tuple[str, float]:
        """One line of the host's: the call it is in, and since when."""
        if len(words) >= 2 and words[0] == ">":
            return words[1], time.monotonic()
        if len(words) == 4 and words[0] == "<":
            value, micros = int(words[2]), int(words[3])
            if words[1] == "OpenFileRm":
                outcome.opened = value
            elif words[1] == "GetMediaLengthRm":
                outcome.length = value
            if micros > self.args.slow_ms * 1000:
                outcome.slow.append([words[1], micros // 1000])
            if not self.answers.documented(words[1], value):
                outcome.undocumented.append([words[1], value])
            return f"after {words[1]}", time.monotonic()
        if len(words) == 2 and words[0] == "peak":
            outcome.peak_kib = int(words[1])
            return "exit", time.monotonic()
        return call, since

    def run(self, mutants: list[mutate.Mutant]) -> list[Outcome]:
        outcomes: list[Outcome] = []
        results = open(self.args.results, "w") if self.args.results else None
        started = time.monotonic()
        with ThreadPoolExecutor(max_workers=self.args.jobs) as pool:
            for outcome in pool.map(self.run_one, mutants):
                outcomes.append(outcome)
                if results:
                    results.write(json.dumps(outcome.__dict__) + "\n")
                    results.flush()
                if len(outcomes) % 100 == 0:
                    print(f"... {len(outcomes)} of {len(mutants)} in {time.monotonic() - started:.0f} s",
                          file=sys.stderr, flush=True)
        if results:
            results.close()
        self.work.rmdir()
        return outcomes


# --- the report -------------------------------------------------------------------------------------------------

def _table(title: str, key, outcomes: list[Outcome], limit_kib: int) -> list[str]:
    rows = collections.defaultdict(list)
    for outcome in outcomes:
        rows[key(outcome)].append(outcome)
    lines = [f"{title:24} {'mutants':>7} {'opened':>6} {'failing':>7} {'crash':>5} {'hang':>4} {'slow':>4} "
             f"{'undoc':>5} {'memory':>6} {'peak MB':>7}"]
    for name in sorted(rows):
        group = rows[name]
        count = lambda test: sum(1 for o in group if test(o))  # noqa: E731
        lines.append(f"{name:24} {len(group):7} {count(lambda o: o.opened == 0):6} "
                     f"{count(lambda o: o.failures(limit_kib)):7} {count(lambda o: o.crash):5} "
                     f"{count(lambda o: o.hang):4} {count(lambda o: o.slow):4} {count(lambda o: o.undocumented):5} "
                     f"{count(lambda o: o.capped or o.peak_kib > limit_kib):6} "
                     f"{max(o.peak_kib for o in group) / 1024:7.0f}")
    return lines


def _origin_of(name: str) -> str:
    """The origin a mutant's name names, with its extension: what its control is named after."""
    return name.split("~", 1)[0] + Path(name).suffix


def _far_lengths(outcomes: list[Outcome], command: str) -> list[str]:
    """Mutants that play with a length far from their origin's: not a failure of the run (a mutated header
    may claim any length), but where a length comes from a scan rather than a header it shows a fault."""
    lengths = {_origin_of(o.name): o.length for o in outcomes if o.operation == "none" and o.length}
    far = collections.defaultdict(list)
    for o in outcomes:
        origin = lengths.get(_origin_of(o.name))
        if o.operation != "none" and origin and o.length is not None and abs(o.length - origin) > 10000 and \
                not origin / 4 <= o.length <= origin * 4:
            far[(o.family, o.label, o.operation)].append(o)
    if not far:
        return []
    lines = ["", "lengths far from the origin's (family, structure, mutation: mutants; an example, its length "
                 "and its origin's, in ms):"]
    for key in sorted(far, key=lambda k: (-len(far[k]), k)):
        example = far[key][0]
        lines.append(f"  {key[0]:10} {key[1]:30} {key[2]:13} {len(far[key])}: {example.length} for "
                     f"{lengths[_origin_of(example.name)]}")
        lines.append(f"    {command} --only {shlex.quote(example.name)}")
    return lines


def report(outcomes: list[Outcome], args: argparse.Namespace) -> str:
    limit = args.memory_limit_mb * 1024
    lines = _table("family", lambda o: o.family, outcomes, limit) + [""]
    lines += _table("mutation", lambda o: o.operation, outcomes, limit) + [""]
    failing = [o for o in outcomes if o.failures(limit)]
    lines.append(f"{len(outcomes)} mutants, {len(failing)} failing: {sum(1 for o in outcomes if o.crash)} crashes, "
                 f"{sum(1 for o in outcomes if o.hang)} hangs, {sum(1 for o in outcomes if o.slow)} with slow calls, "
                 f"{sum(1 for o in outcomes if o.undocumented)} with undocumented answers; host peak memory "
                 f"{max((o.peak_kib for o in outcomes), default=0) / 1024:.0f} MB at most")
    # What an origin does unchanged, its mutants inherit: those failures are counted with the origin's.
    controls = {_origin_of(o.name): set(o.failures(limit)) for o in outcomes if o.operation == "none"}
    inherited = lambda o: controls.get(_origin_of(o.name), set()) if o.operation != "none" else set()  # noqa: E731
    own = {o.name: [f for f in o.failures(limit) if f not in inherited(o)] for o in failing}
    by_family = collections.defaultdict(collections.Counter)
    classes = collections.defaultdict(list)
    for outcome in failing:
        for failure in own[outcome.name]:
            by_family[failure][outcome.family] += 1
            # A class: the same failure from the same structure and mutation of the same family.
            classes[(failure, outcome.family, outcome.label, outcome.operation)].append(outcome)
    origins = sorted(name for name, failures in controls.items() if failures)
    if origins:
        lines.append(f"origins that fail unchanged (their mutants' same failures are not counted below): "
                     f"{', '.join(origins)}")
    if by_family:
        lines += ["", "failures by family (mutants; a failure its origin also shows left out):"]
        for failure in sorted(by_family, key=lambda f: -sum(by_family[f].values())):
            counts = ", ".join(f"{family} {n}" for family, n in sorted(by_family[failure].items()))
            lines.append(f"  {failure:34} {counts}")
        lines += ["", "failing classes (failure, family, structure, mutation: mutants):"]
        for key in sorted(classes, key=lambda k: (-len(classes[k]), k)):
            lines.append(f"  {key[0]:34} {key[1]:10} {key[2]:30} {key[3]:13} {len(classes[key])}")
    command = (f"python3 fuzz/mutation_run.py --build {shlex.quote(str(args.build))} "
               f"--media {shlex.quote(str(args.media))}")
    lines += _far_lengths(outcomes, command)
    if failing:
        lines += ["", "failing mutants, each with the command that reproduces it:"]
        for outcome in sorted(failing, key=lambda o: o.name):
            slow = ", ".join(f"{c} {ms} ms" for c, ms in outcome.slow)
            also = " (as its origin)" if not own[outcome.name] else ""
            lines.append(f"  {'; '.join(outcome.failures(limit))}{' (' + slow + ')' if slow else ''}{also}; "
                         f"OpenFileRm = {outcome.opened}; peak {outcome.peak_kib // 1024} MB")
            lines.append(f"    {command} --only {shlex.quote(outcome.name)}")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=Path("build"), help="the build folder with mutant_host")
    parser.add_argument("--media", type=Path, default=Path("build/media"), help="scripts/gen-media.sh's output")
    parser.add_argument("--count", type=int, default=100, help="mutants to draw (the controls come on top)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", action="append", default=[], help="a mutant's name; may be repeated")
    parser.add_argument("--family", action="append", choices=sorted(mutate.READERS),
                        help="only mutants of this family (mpeg-ps, realmedia, ...); may be repeated")
    parser.add_argument("--no-controls", dest="controls", action="store_false",
                        help="leave out the origins as they are")
    parser.add_argument("--jobs", "-j", type=int, default=4)
    parser.add_argument("--slow-ms", type=int, default=1000, help="a call longer than this is slow")
    parser.add_argument("--hang-ms", type=int, default=3000, help="a call longer than this is a hang")
    parser.add_argument("--memory-limit-mb", type=int, default=300, help="host peak memory above this fails")
    parser.add_argument("--memory-cap-mb", type=int, default=2048, help="a host above this is killed")
    parser.add_argument("--address-space-mb", type=int, default=0,
                        help="what each host may map (0: no bound): a host that asks for more fails its call")
    parser.add_argument("--results", type=Path, help="one JSON line per mutant")
    parser.add_argument("--keep", type=Path, help="folder the failing mutants' files are kept in")
    parser.add_argument("--work", type=Path, help="folder for the mutants while they play (default: the temp folder)")
    parser.add_argument("--log", action="store_true", help="print the failing mutants' diagnostic tails")
    parser.add_argument("--report", type=Path, help="print the report of an earlier run's --results file, run nothing")
    args = parser.parse_args()
    if args.report:
        outcomes = [Outcome(**json.loads(line)) for line in args.report.read_text().splitlines()]
        print(report(outcomes, args))
        return 1 if any(o.failures(args.memory_limit_mb * 1024) for o in outcomes) else 0
    if not (args.build / "mutant_host").exists():
        parser.error(f"{args.build / 'mutant_host'} is not built: cmake --build {args.build} --target mutant_host")
    runner = Runner(args)
    if args.only:
        mutants = [runner.catalogue.by_name(name) for name in args.only]
    else:
        families = set(args.family or ())
        mutants = mutate.sample(runner.catalogue, args.count, args.seed, families)
        if args.controls:
            controls = [o.control() for o in runner.catalogue.all_origins() if not families or o.family in families]
            mutants = controls + mutants
    outcomes = runner.run(mutants)
    print(report(outcomes, args))
    if args.log:
        for outcome in outcomes:
            if outcome.log_tail:
                print(f"\n--- {outcome.name}\n{outcome.log_tail}")
    return 1 if any(o.failures(args.memory_limit_mb * 1024) for o in outcomes) else 0


if __name__ == "__main__":
    sys.exit(main())
