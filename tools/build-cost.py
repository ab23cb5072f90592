#!/usr/bin/env python3
"""Where a build's time went, from ninja's log.

    tools/build-cost.py [build-dir or .ninja_log] [--all] [--top N]

Ninja records the start and end of every step it ran. This script adds up the
step durations (CPU-ish time: parallel steps all count) by kind of step
(compile, automoc, moc output, link, ...) and by part of the tree (station,
tests, other), and lists the slowest steps. The sums are a fair relative
measure even on a busy machine; wall time is also shown.

By default only the last ninja run in the log counts (run a cold build, then
this script); --all takes the latest entry of every output over all runs.
"""

import argparse
import collections
import os
import sys


def read_log(path, all_runs):
    """Steps as (start_ms, end_ms, outputs) of the last run (or of all runs)."""
    runs = [[]]
    last_end = -1
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline()
        if not header.startswith("# ninja log"):
            sys.exit(f"{path}: not a ninja log")
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            start, end, _mtime, output, cmdhash = parts[:5]
            start, end = int(start), int(end)
            # Steps are written as they finish, so end times only grow within
            # one run; a drop means ninja was started again.
            if end < last_end:
                runs.append([])
            last_end = end
            runs[-1].append((start, end, output, cmdhash))
    entries = [e for run in runs for e in run] if all_runs else runs[-1]
    if all_runs:
        latest = {}
        for e in entries:
            latest[e[2]] = e
        entries = list(latest.values())
    # One step with several outputs appears once per output: join them.
    steps = collections.OrderedDict()
    for start, end, output, cmdhash in entries:
        key = (start, end, cmdhash)
        steps.setdefault(key, []).append(output)
    return [(k[0], k[1], outs) for k, outs in steps.items()]


def kind_of(outputs):
    out = outputs[0]
    name = os.path.basename(out)
    if any(o.endswith("_autogen/timestamp") or o.endswith("mocs_compilation.cpp") for o in outputs) \
            and not out.endswith(".o"):
        return "automoc"
    if out.endswith("mocs_compilation.cpp.o"):
        return "moc output"
    if out.endswith(".gch") or out.endswith(".pch"):
        return "pch"
    if "/qrc_" in out or name.startswith("qrc_"):
        return "rcc" if not out.endswith(".o") else "compile rcc"
    if out.endswith(".o"):
        return "compile"
    if "mavlink/generated" in out or out.endswith(".stamp"):
        return "codegen"
    if out.endswith(".a"):
        return "archive"
    if "verify_globs" in out or out.endswith("build.ninja"):
        return "cmake"
    return "link"


def part_of(outputs):
    out = outputs[0]
    out = out.replace(os.sep, "/")
    for marker in ("/test/", "test/"):
        if out.startswith("test/") or marker in out:
            return "tests"
    if out.startswith("src/") or "/src/" in out:
        return "station"
    return "other"


def fmt(seconds):
    return f"{seconds:9.1f} s"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("log", nargs="?", default="build", help="build folder or .ninja_log (default: build)")
    ap.add_argument("--all", action="store_true", help="latest entry of every output over all runs")
    ap.add_argument("--top", type=int, default=20, help="how many of the slowest steps to list")
    args = ap.parse_args()

    path = args.log
    if os.path.isdir(path):
        path = os.path.join(path, ".ninja_log")
    steps = read_log(path, args.all)
    if not steps:
        sys.exit("no steps in the log")

    total = 0.0
    by_kind = collections.Counter()
    by_part = collections.Counter()
    by_both = collections.Counter()
    count_kind = collections.Counter()
    for start, end, outs in steps:
        d = (end - start) / 1000.0
        k, p = kind_of(outs), part_of(outs)
        total += d
        by_kind[k] += d
        by_part[p] += d
        by_both[(p, k)] += d
        count_kind[k] += 1
    wall = (max(s[1] for s in steps) - min(s[0] for s in steps)) / 1000.0

    print(f"{len(steps)} steps, sum of step times {total:.1f} s, wall {wall:.1f} s "
          f"({wall / 60:.1f} min)\n")
    print("By kind of step:")
    for k, d in by_kind.most_common():
        print(f"  {k:<12} {fmt(d)} {100 * d / total:5.1f} %  ({count_kind[k]} steps)")
    print("\nBy part of the tree:")
    for p, d in by_part.most_common():
        print(f"  {p:<12} {fmt(d)} {100 * d / total:5.1f} %")
        for (pp, k), dd in sorted(by_both.items(), key=lambda x: -x[1]):
            if pp == p and dd >= 0.005 * total:
                print(f"      {k:<12} {fmt(dd)} {100 * dd / total:5.1f} %")
    print(f"\nThe {args.top} slowest steps:")
    for start, end, outs in sorted(steps, key=lambda s: s[0] - s[1])[:args.top]:
        print(f"  {fmt((end - start) / 1000.0)}  {outs[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
