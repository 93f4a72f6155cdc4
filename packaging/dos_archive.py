#!/usr/bin/env python3
"""The archive for DOS: the real-DOS program, FILE_ID.DIZ, the info file and a DOSBox configuration, with
8.3 names and no folders. The texts are the templates in dos/ filled with the program's own figures (from
program_facts) and written with DOS line ends; a text that outgrows its width stops the build."""
import argparse
import pathlib
import subprocess

import deterministic_zip

TEMPLATES = pathlib.Path(__file__).resolve().parent / "dos"
# name in the archive: (template, widest line in columns, most lines)
TEXTS = {
    "FILE_ID.DIZ": ("FILE_ID.DIZ", 45, 10),
    "QELMORLA.TXT": ("QELMORLA.TXT", 80, None),
    "DOSBOX.CFG": ("DOSBOX.CFG", 80, None),
}


def program_facts(tool, program):
    output = subprocess.run([str(tool), str(program)], check=True, capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in output.splitlines())


def dos_text(name, facts):
    template, width, most_lines = TEXTS[name]
    lines = (TEMPLATES / template).read_text(encoding="ascii").format_map(facts).splitlines()
    for number, line in enumerate(lines, 1):
        if len(line) > width or not line.isascii() or not line.isprintable():
            raise SystemExit(f"dos_archive: {name} line {number} is not {width} columns of plain ASCII: {line!r}")
    if most_lines and len(lines) > most_lines:
        raise SystemExit(f"dos_archive: {name} has {len(lines)} lines, at most {most_lines}")
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, type=pathlib.Path, help="the real-DOS QELMORLA.EXE")
    parser.add_argument("--facts-tool", required=True, type=pathlib.Path, help="program_facts")
    parser.add_argument("--video-file", required=True)
    parser.add_argument("--web-file", required=True)
    parser.add_argument("--package-file", required=True)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    facts = program_facts(args.facts_tool, args.program)
    facts.update(VIDEO_FILE=args.video_file, WEB_FILE=args.web_file, PACKAGE_FILE=args.package_file)
    # FILE_ID.DIZ first: it is what BBS and archive tools read.
    entries = [(name, dos_text(name, facts)) for name in TEXTS]
    entries.insert(2, (facts["PROGRAM"], args.program.read_bytes()))
    deterministic_zip.write(args.out, entries, deterministic_zip.source_date_epoch(), for_dos=True)


if __name__ == "__main__":
    main()
