"""The three ways to end: the close box and File, Exit save the preferences; the toolbar's Exit
button ends without touching the settings file."""

import os

from harness import EndToEndTest, extents, main, read_settings, wait_until

PICTURES = {"HARBOUR.JPG": (300, 200), "MEADOW.JPG": (300, 200)}

# Written by hand: a comment, a numeric truth value and no interval. A save rewrites autosize in
# its own words, adds the interval's default and keeps the comment.
SETTINGS = "; my picture settings\n[Preferences]\nstartdir={folder}\nautosize=1\n"


class Ending(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.folder = self.pictures("pictures", PICTURES)
        self.settings = self.write_settings(SETTINGS.format(folder=self.folder))

    def start_on_pictures(self):
        app = self.start()
        # The start-up folder came from the settings file.
        app.wait_page("1 of 1")
        self.assertEqual(sorted(app.thumbnail_names()[:2]), sorted(PICTURES))
        return app

    def test_close_box_and_file_exit_save_the_preferences(self):
        ways = {
            "the close box": lambda app: self.desktop.close_window(app.main_x),
            "File, Exit": lambda app: self.desktop.key("alt+f", "x"),
        }
        for way, end in ways.items():
            with self.subTest(way):
                self.write_settings(SETTINGS.format(folder=self.folder))
                app = self.start_on_pictures()
                end(app)
                self.assertEqual(app.wait_ended(), 0)
                self.assertEqual(read_settings(self.settings)["preferences"],
                                 {"startdir": self.folder, "showtime": "1000", "autosize": "True"})
                with open(self.settings, encoding="utf-8") as file:
                    self.assertTrue(file.read().startswith("; my picture settings\n"))
                wait_until(lambda: not self.desktop.windows(), "every window to be gone")

    def test_toolbar_exit_leaves_the_settings_file_alone(self):
        with open(self.settings, "rb") as file:
            before = file.read()
        written = os.stat(self.settings).st_mtime_ns
        app = self.start_on_pictures()
        self.desktop.click(extents(app.button("Exit Pixolet")).centre)
        self.assertEqual(app.wait_ended(), 0)
        with open(self.settings, "rb") as file:
            self.assertEqual(file.read(), before)
        self.assertEqual(os.stat(self.settings).st_mtime_ns, written)
        wait_until(lambda: not self.desktop.windows(), "every window to be gone")


if __name__ == "__main__":
    main()
