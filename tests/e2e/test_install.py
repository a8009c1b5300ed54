"""The desktop install: cmake --install puts the program, its menu entry, its icons and its
manual page where a freedesktop menu and man find them, the helper among the package's private
programs, and the menu entry starts the installed program; the .deb holds the same files, and the
program unpacked from it draws metafiles with the helper it carries."""

import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

from harness import DEADLINE, EndToEndTest, extents, main, wait_until

BUILD = os.environ.get("PIXOLET_BUILD_DIR", "build")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "org.example.pixolet"
ENTRY = f"share/applications/{APP_ID}.desktop"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
ICON = f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
ICON_SIDES = (16, 22, 24, 32, 48, 64, 128, 256)
HELPER_DIR = "libexec/pixolet"
DOCS = "share/doc/pixolet"


def run(*command, **options):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE * 2,
                          **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def helpers():
    """The helper programs the build made beside pixolet, which are installed among its private
    programs (the tests', the benchmark's and the corpus check's own tools are not part of it)."""
    built = os.path.join(BUILD, "bin")
    return [name for name in os.listdir(built) if name.startswith("pixolet-") and name not in
            ("pixolet-screenshot", "pixolet-test-pictures", "pixolet-bench", "pixolet-corpus")]


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache.read(), re.M).group(1)


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return struct.unpack(">II", header[16:24])


class Install(EndToEndTest):

    def test_install_puts_a_menu_entry_that_starts_pixolet(self):
        prefix = os.path.join(self.root, "prefix")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        self.assertTrue(helpers())
        for helper in helpers():
            self.assertTrue(os.access(os.path.join(prefix, HELPER_DIR, helper), os.X_OK), helper)
            self.assertFalse(os.path.exists(os.path.join(prefix, "bin", helper)), f"{helper} is on the PATH")

        entry_file = os.path.join(prefix, ENTRY)
        run("desktop-file-validate", entry_file)
        entry = read_entry(entry_file)
        self.assertEqual((entry["Type"], entry["Name"], entry["Icon"]), ("Application", "Pixolet", APP_ID))
        self.assertIn("Graphics", entry["Categories"].split(";"))
        with open(os.path.join(prefix, ICON), encoding="utf-8") as installed, \
                open(os.path.join(SOURCE, "src/resources/icons/pixolet.svg"), encoding="utf-8") as designed:
            self.assertEqual(installed.read(), designed.read())
        for side in ICON_SIDES:
            png = os.path.join(prefix, f"share/icons/hicolor/{side}x{side}/apps/{APP_ID}.png")
            self.assertEqual(png_size(png), (side, side))
        with gzip.open(os.path.join(prefix, "share/man/man1/pixolet.1.gz"), "rt", encoding="utf-8") as manual:
            self.assertIn(f'"Pixolet {project_version()}"', manual.readline())

        # The menu starts the entry's command on the installed PATH, as a desktop would.
        command = entry["Exec"].split()
        self.assertEqual(command, ["pixolet"])
        path = os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", "")
        app = self.start(program=command[0], PATH=path)
        self.assertEqual(os.readlink(f"/proc/{app.pid}/exe"), os.path.join(prefix, "bin", "pixolet"))
        wm_class = app.main_x.get_wm_class()
        self.assertIn(entry["StartupWMClass"], wm_class)
        self.desktop.close_window(app.main_x)
        self.assertEqual(app.wait_ended(), 0)

    def test_deb_package_installs_a_program_that_finds_its_helper(self):
        packages = os.path.join(self.root, "packages")
        run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", packages, cwd=BUILD)
        deb = next(os.path.join(packages, name) for name in os.listdir(packages) if name.endswith(".deb"))
        files = {line.split()[-1] for line in run("dpkg-deb", "--contents", deb).splitlines()}
        wanted = {"./usr/bin/pixolet", "./usr/" + ENTRY, "./usr/" + METAINFO, "./usr/" + ICON,
                  "./usr/share/man/man1/pixolet.1.gz", f"./usr/{DOCS}/copyright", f"./usr/{DOCS}/changelog.gz"}
        wanted |= {f"./usr/{HELPER_DIR}/{h}" for h in helpers()}
        self.assertLessEqual(wanted, files)
        self.assertEqual([f for f in files if f.startswith("./usr/bin/") and f != "./usr/bin/"], ["./usr/bin/pixolet"])
        fields = {name: run("dpkg-deb", "--field", deb, name).strip() for name in ("Version", "Depends", "Recommends")}
        for package in ("libqt6widgets6", "libqt6svg6", "libwmflite"):
            self.assertIn(package, fields["Depends"])
        self.assertIn("catfish", fields["Recommends"])

        root = os.path.join(self.root, "unpacked")
        run("dpkg-deb", "-x", deb, root)
        # One version everywhere: the package, its changelog and the software centres' newest release.
        version = project_version()
        with gzip.open(os.path.join(root, "usr", DOCS, "changelog.gz"), "rt", encoding="utf-8") as changelog:
            self.assertEqual(changelog.readline().split()[:2], ["pixolet", f"({version})"])
        metainfo = ElementTree.parse(os.path.join(root, "usr", METAINFO)).getroot()
        self.assertEqual(metainfo.findtext("id"), APP_ID)
        self.assertEqual(metainfo.findtext("launchable"), os.path.basename(ENTRY))
        self.assertEqual(metainfo.find("releases/release").get("version"), version)
        self.assertEqual(fields["Version"], version)

        # The menu entry of the unpacked package starts its program, which has no helper beside it:
        # a metafile drawn (the red disc of placeable.wmf) is the helper found among its private programs.
        folder = os.path.join(self.root, "metafiles")
        os.mkdir(folder)
        shutil.copy(os.path.join(SOURCE, "tests/data/placeable.wmf"), os.path.join(folder, "PLACEABLE.WMF"))
        self.write_settings(f"[Preferences]\nstartdir={folder}\n")
        command = read_entry(os.path.join(root, "usr", ENTRY))["Exec"].split()
        app = self.start(program=command[0], PATH=os.path.join(root, "usr/bin") + os.pathsep + os.environ["PATH"])
        self.assertEqual(os.readlink(f"/proc/{app.pid}/exe"), os.path.join(root, "usr/bin/pixolet"))
        self.assertEqual(app.thumbnails[0].name, "PLACEABLE.WMF")
        thumbnail = extents(app.thumbnails[0])

        def red_disc_drawn():
            return any(r > 200 and g < 60 and b < 60 for row in self.desktop.pixels(thumbnail) for r, g, b in row)
        wait_until(red_disc_drawn, "the metafile's thumbnail to be drawn by the installed helper")
        self.snap("metafile drawn", app)
        self.desktop.close_window(app.main_x)
        self.assertEqual(app.wait_ended(), 0)


if __name__ == "__main__":
    main()
