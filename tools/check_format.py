#!/usr/bin/env python3
"""Checks that every C++ file of the tree is formatted by .clang-format.

Run from anywhere: python3 tools/check_format.py  (fix with clang-format -i)
"""
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def main():
    tool = shutil.which("clang-format")
    if not tool:
        print("clang-format not installed; nothing checked")
        return 0
    files = sorted(str(p) for d in ("src", "tests", "bench", "fuzz") if (ROOT / d).is_dir()
                   for p in (ROOT / d).rglob("*") if p.suffix in (".cpp", ".h"))
    r = subprocess.run([tool, "--dry-run", "-Werror", *files], cwd=ROOT, capture_output=True, text=True)
    if r.returncode != 0:
        bad = sorted({line.split(":", 1)[0] for line in r.stderr.splitlines() if ": error:" in line})
        print("not formatted:", *bad, sep="\n  ")
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
