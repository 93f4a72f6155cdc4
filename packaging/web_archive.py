#!/usr/bin/env python3
"""The web page as one ZIP to unpack on any static host, under one top folder in name order: every file of
the built web folder that a browser loads (the page, its scripts, the core, the song and their .gz and .br
forms), the hosting notes (web/hosting.txt) and web/serve.py, which serves the folder as the notes ask. The
command-line renderer for Node that the folder also holds is left out: a web site does not run it."""
import argparse
import pathlib

import deterministic_zip

# The renderer (web/render.mjs) with its own core, and the file that makes Node read the scripts as modules.
NODE_ONLY = {"render.mjs", "qelmorla_render.js", "qelmorla_render.wasm", "package.json"}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, type=pathlib.Path, help="the built web folder")
    parser.add_argument("--notes", required=True, type=pathlib.Path, help="web/hosting.txt")
    parser.add_argument("--server", required=True, type=pathlib.Path, help="web/serve.py")
    parser.add_argument("--top", required=True, help="the folder name inside the archive")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    files = {p.relative_to(args.site).as_posix(): p for p in args.site.rglob("*") if p.is_file()}
    if "index.html" not in files:
        raise SystemExit(f"web_archive: no index.html in {args.site}")
    files = {name: path for name, path in files.items() if name not in NODE_ONLY}
    files.update({"hosting.txt": args.notes, "serve.py": args.server})
    entries = [(f"{args.top}/{name}", files[name].read_bytes()) for name in sorted(files)]
    deterministic_zip.write(args.out, entries, deterministic_zip.source_date_epoch())


if __name__ == "__main__":
    main()
