"""Help, About: a box with the product's name, version and description that leaves the main window
usable, comes to the front when asked for again, and closes with the main window."""

from harness import EndToEndTest, extents, find, find_all, has_state, main, pyatspi, wait_until

PICTURES = {f"PIC{i:03d}.JPG": (160, 120) for i in range(43)}
TITLE = "About Pixolet"


class About(EndToEndTest):

    def open_about(self, app):
        self.desktop.key("alt+h", "a")
        return self.expect_window(app, TITLE, "about", "Help, About")

    def test_about_box_is_modeless_and_closes_with_the_main_window(self):
        folder = self.pictures("pictures", PICTURES)
        self.write_settings(f"[Preferences]\nstartdir={folder}\n")
        app = self.start()
        app.wait_page("1 of 2")

        about, window = self.open_about(app)
        labels = [label.name for label in find_all(about, "label")]
        for shown in ("Pixolet", "Version 2.1.0",
                      "Pixolet is a small utility to browse your drive and View/Print Images Files"):
            self.assertIn(shown, labels)
        self.snap("about box", app)

        # The main window still takes commands while the box is open (moved aside, off the toolbar).
        self.desktop.move(window, 700, 600)
        wait_until(lambda: self.desktop.outer(window).x == 700, "the About box to move aside")
        self.desktop.click(extents(app.button("Next Page")).centre)
        app.wait_page("2 of 2")
        self.assertIsNotNone(app.accessible_window(TITLE))
        # Asked for again, the same box comes to the front.
        self.desktop.key("alt+h", "a")
        wait_until(lambda: self.desktop.active() == window.id, "the About box to come to the front")
        self.assertEqual(len([w for w in app.top_windows() if w.name == TITLE and has_state(w, pyatspi.STATE_SHOWING)]),
                         1)

        self.desktop.click(extents(find(about, "push button", "OK")).centre)
        wait_until(lambda: app.x_window(TITLE) is None, "OK to close the About box")

        # Closing the main window closes an open About box with it, and the program ends.
        self.open_about(app)
        self.desktop.close_window(app.main_x)
        self.assertEqual(app.wait_ended(), 0)


if __name__ == "__main__":
    main()
