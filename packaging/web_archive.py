#!/usr/bin/env python3
"""The web folder as one ZIP to unpack on any static host: every file of the folder under one top folder,
in name order."""
import argparse
import pathlib

import deterministic_zip


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, type=pathlib.Path, help="the built web folder")
    parser.add_argument("--top", required=True, help="the folder name inside the archive")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    files = sorted(p for p in args.site.rglob("*") if p.is_file())
    if not any(p.name == "index.html" for p in files):
        raise SystemExit(f"web_archive: no index.html in {args.site}")
    entries = [(f"{args.top}/{p.relative_to(args.site).as_posix()}", p.read_bytes()) for p in files]
    deterministic_zip.write(args.out, entries, deterministic_zip.source_date_epoch())


if __name__ == "__main__":
    main()
