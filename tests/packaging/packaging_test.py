#!/usr/bin/env python3
"""The release's cheap parts, from the programs of this build: the DOS and web archives come out the same
from two folders at two times, the DOS texts keep their widths, and the Debian package holds what it
should. usage: packaging_test.py BUILD_DIR [unittest arguments]"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PACKAGING = SOURCE / "packaging"
WEB = SOURCE / "web"
BUILD = pathlib.Path(sys.argv[1]).resolve()
EPOCH = "1700000000"


def run(*command, env=None):
    return subprocess.run([str(c) for c in command], check=True, capture_output=True, text=True, env=env)


class ReleaseFolder(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="qelmorla_packaging_"))
        self.env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def copy_of(self, source, folder):
        """A copy of `source` in a folder of its own, dated now: a date or folder that leaks shows."""
        target = self.dir / folder / source.name
        if source.is_dir():
            shutil.copytree(source, target)
        else:
            target.parent.mkdir(parents=True)
            shutil.copy(source, target)
        return target

    def dos_archive(self, folder):
        program = self.copy_of(BUILD / "dos" / "QELMORLA.EXE", folder)
        out = program.parent / "dos.zip"
        run(PACKAGING / "dos_archive.py", "--program", program, "--facts-tool", BUILD / "packaging" / "program_facts",
            "--video-file", "v.mp4", "--web-file", "w.zip", "--package-file", "p.deb", "--out", out, env=self.env)
        return out


class DosArchive(ReleaseFolder):
    def test_same_bytes_from_two_folders_at_two_times(self):
        first = self.dos_archive("one")
        time.sleep(2.1)  # past the ZIP's two-second date step
        second = self.dos_archive("two/deeper")
        self.assertEqual(first.read_bytes(), second.read_bytes())

    def test_holds_the_program_and_its_texts_as_dos_wants_them(self):
        with zipfile.ZipFile(self.dos_archive("one")) as archive:
            names = archive.namelist()
            self.assertEqual(names, ["FILE_ID.DIZ", "QELMORLA.TXT", "QELMORLA.EXE", "DOSBOX.CFG"])
            self.assertEqual(archive.read("QELMORLA.EXE"), (BUILD / "dos" / "QELMORLA.EXE").read_bytes())
            for info in archive.infolist():
                self.assertEqual(info.date_time, (2023, 11, 14, 22, 13, 20), info.filename)
            for name, width, most_lines in [("FILE_ID.DIZ", 45, 10), ("QELMORLA.TXT", 80, None),
                                            ("DOSBOX.CFG", 80, None)]:
                text = archive.read(name)
                self.assertTrue(text.endswith(b"\r\n"), name)
                lines = text[:-2].split(b"\r\n")
                if most_lines:
                    self.assertLessEqual(len(lines), most_lines, name)
                for line in lines:
                    self.assertLessEqual(len(line), width, f"{name}: {line!r}")
                    self.assertTrue(line.isascii() and b"\n" not in line and b"\r" not in line, f"{name}: {line!r}")
            info_text = archive.read("QELMORLA.TXT").decode("ascii")
            facts = dict(line.split("=", 1) for line in run(BUILD / "packaging" / "program_facts",
                                                             BUILD / "dos" / "QELMORLA.EXE").stdout.splitlines())
            for fact in ("VERSION", "GUS_DRAM_KIB", "FREE_KIB"):
                self.assertIn(facts[fact], info_text, fact)


class WebArchive(ReleaseFolder):
    def web_archive(self, folder):
        site = self.copy_of(BUILD / "web", folder)
        out = site.parent / "web.zip"
        run(PACKAGING / "web_archive.py", "--site", site, "--notes", WEB / "hosting.txt", "--server", WEB / "serve.py",
            "--top", "qelmorla-web", "--out", out, env=self.env)
        return out

    def test_same_bytes_from_two_folders_at_two_times(self):
        first = self.web_archive("one")
        time.sleep(2.1)
        second = self.web_archive("two/deeper")
        self.assertEqual(first.read_bytes(), second.read_bytes())
        with zipfile.ZipFile(first) as archive:
            names = archive.namelist()
        site_files = {p.relative_to(BUILD / "web").as_posix() for p in (BUILD / "web").rglob("*") if p.is_file()}
        node_only = {"render.mjs", "qelmorla_render.js", "qelmorla_render.wasm", "package.json"}
        self.assertLessEqual(node_only, site_files)
        hosted = sorted(site_files - node_only | {"hosting.txt", "serve.py"})
        self.assertEqual(names, ["qelmorla-web/" + name for name in hosted])
        for served in ("index.html", "qelmorla_core.wasm", "qelmorla_core.wasm.br", "qelmorla.mod.gz", "version.js"):
            self.assertIn("qelmorla-web/" + served, names)
        with zipfile.ZipFile(first) as archive:
            for line in archive.read("qelmorla-web/hosting.txt").split(b"\n"):
                self.assertTrue(len(line) <= 80 and line.isascii(), line)


class DebianPackage(ReleaseFolder):
    def test_contents_and_dependencies(self):
        package = self.dir / "qelmorla.deb"
        run(PACKAGING / "debian-package", BUILD, package, env=self.env)
        listing = run("dpkg-deb", "--contents", package).stdout.splitlines()
        # mode, owner and name of every entry; sizes and the version change from build to build
        entries = [" ".join([line.split()[0], line.split()[1], line.split()[-1]]) for line in listing]
        expected = (pathlib.Path(__file__).parent / "package_contents.txt").read_text().splitlines()
        self.assertEqual(entries, expected)
        depends = run("dpkg-deb", "--field", package, "Depends").stdout
        for library in ("libc6", "libsdl2-2.0-0", "libstdc++6"):
            self.assertIn(library, depends)

        # Stripped, the program still carries its song at its end, and plays from a folder of its own.
        run("dpkg-deb", "--extract", package, self.dir / "installed")
        program = self.dir / "installed" / "usr" / "bin" / "QELMORLA.EXE"
        song = (BUILD / "content" / "qelmorla.mod").read_bytes()
        self.assertTrue(program.read_bytes().endswith(song))
        played = subprocess.run([program, "--headless", "--keys", "4c@2"], cwd=self.dir, capture_output=True)
        self.assertEqual(played.returncode, 0, played.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
