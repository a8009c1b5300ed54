"""The desktop install: cmake --install puts the program, its menu entry and its icon where a
freedesktop menu finds them, and the menu entry starts the installed program; the .deb holds the
same files."""

import configparser
import os
import subprocess

from harness import DEADLINE, EndToEndTest, main

BUILD = os.environ.get("PIXOLET_BUILD_DIR", "build")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENTRY = "share/applications/pixolet.desktop"
ICON = "share/icons/hicolor/scalable/apps/pixolet.svg"


def run(*command, **options):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE * 2,
                          **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def helpers():
    """The helper programs the build made beside pixolet, which must be installed beside it too
    (the tests', the benchmark's and the corpus check's own tools are not part of the program)."""
    built = os.path.join(BUILD, "bin")
    return [name for name in os.listdir(built) if name.startswith("pixolet-") and name not in
            ("pixolet-screenshot", "pixolet-test-pictures", "pixolet-bench", "pixolet-corpus")]


class Install(EndToEndTest):

    def test_install_puts_a_menu_entry_that_starts_pixolet(self):
        prefix = os.path.join(self.root, "prefix")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        for helper in helpers():
            self.assertTrue(os.access(os.path.join(prefix, "bin", helper), os.X_OK), helper)

        entry_file = os.path.join(prefix, ENTRY)
        run("desktop-file-validate", entry_file)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_file, encoding="utf-8")
        entry = entry["Desktop Entry"]
        self.assertEqual((entry["Type"], entry["Name"], entry["Icon"]), ("Application", "Pixolet", "pixolet"))
        self.assertIn("Graphics", entry["Categories"].split(";"))
        with open(os.path.join(prefix, ICON), encoding="utf-8") as installed, \
                open(os.path.join(SOURCE, "src/resources/icons/pixolet.svg"), encoding="utf-8") as designed:
            self.assertEqual(installed.read(), designed.read())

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

    def test_deb_package_holds_the_program_menu_entry_and_icon(self):
        packages = os.path.join(self.root, "packages")
        run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", packages, cwd=BUILD)
        deb = next(os.path.join(packages, name) for name in os.listdir(packages) if name.endswith(".deb"))
        files = {line.split()[-1] for line in run("dpkg-deb", "--contents", deb).splitlines()}
        wanted = {"./usr/bin/pixolet", "./usr/" + ENTRY, "./usr/" + ICON} | {"./usr/bin/" + h for h in helpers()}
        self.assertLessEqual(wanted, files)
        depends = run("dpkg-deb", "--field", deb, "Depends")
        for package in ("libqt6widgets6", "libqt6svg6"):
            self.assertIn(package, depends)


if __name__ == "__main__":
    main()
