#!/usr/bin/env python3
"""Rewrites the per-level figures of docs/autoplay.md from the bot's report.

    python3 tools/autoplay_figures.py [build/app/citybrawl]

Runs `autoplay-report --json` for the careful and the weak style (seeds 1, 2,
3, each run in a fresh data folder of its own) and replaces the table under
"## Figures per level", keeping the sections after it.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DOC = os.path.join(HERE, "..", "docs", "autoplay.md")
HEADING = "## Figures per level"


def report(binary, style):
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, CITYBRAWL_DATA_DIR=data)
        out = subprocess.run([binary, "autoplay-report", "--json", "--autoplay", style],
                             env=env, capture_output=True, text=True).stdout
    runs = {}
    for line in out.splitlines():
        if line.startswith("{"):
            r = json.loads(line)
            runs.setdefault((r["mode"], r["level"]), []).append(r)
    return runs


def cells(runs):
    runs = sorted(runs, key=lambda r: r["seed"])
    won = sum(r["result"] == "won" for r in runs)
    return [f"{won}/{len(runs)}", "/".join(str(r["seconds"]) for r in runs),
            "/".join(str(r["health"]) for r in runs)]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "app", "citybrawl")
    careful, weak = report(binary, "careful"), report(binary, "weak")
    rows = ["| level | limit (s) | careful: won | careful: time used (s) | careful: health left "
            "| weak: won | weak: time used (s) | weak: health left |",
            "|---|---|---|---|---|---|---|---|"]
    order = [("mission", n) for n in range(1, 21)] + [("story", n) for n in range(1, 6)]
    for key in order:
        if key not in careful:
            continue
        limit = careful[key][0]["limit"]
        rows.append("| " + " | ".join([f"{key[0]} {key[1]}", str(limit)] + cells(careful[key]) +
                                      cells(weak.get(key, []) or [{"seed": 0, "result": "-", "seconds": "-",
                                                                    "health": "-"}])) + " |")
    text = open(DOC).read()
    start = text.index(HEADING)
    after = text.find("\n## ", start + len(HEADING))
    head, tail = text[:start], ("\n" + text[after + 1:]) if after >= 0 else ""
    intro = ("Seeds 1/2/3; time used counts the countdown, which runs through the briefing;\n"
             "health is of the hero's 1000. Regenerate with `python3 tools/autoplay_figures.py`.\n")
    open(DOC, "w").write(head + HEADING + "\n\n" + intro + "\n" + "\n".join(rows) + "\n" + tail)


if __name__ == "__main__":
    main()
