#!/usr/bin/env python3
"""Times whole runs of a command, optionally against a second command taken in
turn with it, and prints the median, least and greatest wall time of each.

    tools/time_runs.py --runs 15 --cores 7,8 -- build/app/citybrawl --headless --scene MenuScene --frames 1
    tools/time_runs.py --runs 30 --cores 7,8 --vs "old/citybrawl --scene MenuScene --frames 1" -- \
        build/app/citybrawl --scene MenuScene --frames 1

Runs of the two commands alternate, so a machine that grows busier part way
through slows both alike. Each command runs once untimed first (warm caches).
The output of the commands is thrown away; a run that fails stops the timing
with its exit status and its error output.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"time_runs: {shlex.join(argv)} exited with {done.returncode}:\n"
                 f"{done.stderr.decode(errors='replace')}")
    return took * 1000.0


def describe(name, times):
    return (f"{name}: median {statistics.median(times):.1f} ms, least {min(times):.1f} ms, "
            f"most {max(times):.1f} ms over {len(times)} runs")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=15, help="timed runs of each command (default 15)")
    parser.add_argument("--cores", help="run pinned to these cores, as taskset -c takes them (e.g. 7,8)")
    parser.add_argument("--vs", help="a second command, quoted, timed in turn with the first")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- then the command to time")
    args = parser.parse_args()

    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given after --")
    if args.runs < 1:
        parser.error(f"--runs must be at least 1, not {args.runs}")
    commands = [("command", command)]
    if args.vs:
        commands.insert(0, ("vs", shlex.split(args.vs)))
    if args.cores:
        try:
            cores = {int(c) for part in args.cores.split(",") for c in
                     (range(int(part.split("-")[0]), int(part.split("-")[1]) + 1) if "-" in part else [part])}
            os.sched_setaffinity(0, cores)
        except (ValueError, OSError) as e:
            parser.error(f"--cores {args.cores!r}: {e}")

    times = {name: [] for name, _ in commands}
    for _, argv in commands:
        run_once(argv)
    for _ in range(args.runs):
        for name, argv in commands:
            times[name].append(run_once(argv))
    for name, argv in commands:
        print(describe(f"{name} ({shlex.join(argv)})", times[name]))
    if args.vs:
        ratios = [a / b for a, b in zip(times["command"], times["vs"])]
        print(f"command / vs, run by run: median {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
