"""The program's windows under one window manager (PIXOLET_E2E_WM; ctest runs this under each of
several): each has a title bar with its title and a close box that closes it when clicked, offers no
minimise or maximise where the manager lets a program say so, and the viewer shows its whole
picture in the same inner area whatever frame the manager draws around it."""

from harness import (WM, EndToEndTest, extents, find, inner_of, main, program_size, twips_to_pixels,
                     wait_until)

# The close box's centre under each manager's own theme: its distance from the frame's right edge,
# half-way down the title bar (pixels, read off screenshots).
CLOSE_BOX = {"openbox": 12, "xfwm4": 16, "metacity": 20, "fluxbox": 11, "icewm": 18, "marco": 13, "mutter": 16,
             "kwin": 16}
# What a window with an owner should not offer; fluxbox and kwin offer maximise to any window the
# user may resize, whatever its program asks.
UNWANTED = {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"}
OFFERED_ANYWAY = {"fluxbox": {"MAXIMIZE_HORZ", "MAXIMIZE_VERT"}, "kwin": {"MAXIMIZE_HORZ", "MAXIMIZE_VERT"}}

PICTURE = (420, 280)


class Windows(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.folder = self.pictures("pictures", {"WIDE.JPG": PICTURE})
        self.write_settings(f"[Preferences]\nstartdir={self.folder}\n")

    def check_frame(self, app, window, title, sizable):
        """A title bar with the window's title, and what the manager lets the user do with it."""
        self.assertEqual(self.desktop.title(window), title)
        left, right, top, bottom = self.desktop.frame_extents(window)
        self.assertGreater(top, max(left, right, bottom), f"{title}: a title bar above the window")
        actions = self.desktop.allowed_actions(window)
        self.assertIn("CLOSE", actions, title)
        if sizable:
            self.assertIn("RESIZE", actions, title)
        self.assertFalse((actions & UNWANTED) - OFFERED_ANYWAY.get(WM, set()), f"{title} offers {sorted(actions)}")

    def close_by_its_close_box(self, app, window, title):
        # As a person would: once the window has come up and has the focus.
        wait_until(lambda: self.desktop.active() == window.id, f"{title} to have the focus")
        outer = self.desktop.outer(window)
        top = self.desktop.frame_extents(window)[2]
        self.desktop.click((outer.x + outer.width - CLOSE_BOX[WM], outer.y + top // 2))
        wait_until(lambda: app.x_window(title) is None and self.desktop.active() == app.main_x.id,
                   f"a click on the close box of {title} to close it")

    def native_children(self, window):
        """The X windows inside a window of the program, less the one Qt keeps for the time stamp
        of the user's last input there."""
        stamp = self.desktop._property(window, "_NET_WM_USER_TIME_WINDOW") or []
        return [child.id for child in window.query_tree().children if child.id not in stamp]

    def test_viewer_shows_its_whole_picture_and_closes_by_its_close_box(self):
        app = self.start()
        app.wait_page("1 of 1")
        self.assertEqual(self.native_children(app.main_x), [])
        self.desktop.click(extents(app.thumbnails[0]).centre)
        viewer, window = self.expect_window(app, "WIDE.JPG", "viewer", "a press on the thumbnail")
        self.check_frame(app, window, "WIDE.JPG", sizable=True)

        # The program sizes the viewer to the picture plus its margins; the picture control lies
        # whole inside the inner area that leaves.
        size = (twips_to_pixels(PICTURE[0] * 15 + 100), twips_to_pixels(PICTURE[1] * 15 + 720))
        expected = inner_of(0, 0, *size)
        wait_until(lambda: program_size(self.desktop.inner(window)) == size,
                   f"the viewer's inner area to be {expected.width} x {expected.height}")
        area = self.desktop.inner(window)
        picture = extents(find(viewer, "image"))
        self.assertEqual((picture.width, picture.height), PICTURE)
        self.assertTrue(area.x <= picture.x and picture.x + picture.width <= area.x + area.width
                        and area.y <= picture.y and picture.y + picture.height <= area.y + area.height,
                        f"the picture {picture} lies whole in the viewer's inner area {area}")
        self.snap("viewer", app, self.desktop.outer(window))

        self.close_by_its_close_box(app, window, "WIDE.JPG")
        self.assertEqual(self.native_children(app.main_x), [])

    def test_preferences_and_about_stay_off_the_task_list_and_close_by_their_close_boxes(self):
        app = self.start()
        app.wait_page("1 of 1")
        for keys, title in ((("alt+f", "p"), "Preferences"), (("alt+h", "a"), "About Pixolet")):
            # Shown twice: a manager forgets a window's states when it is closed.
            for showing in (1, 2):
                self.desktop.key(*keys)
                _, window = self.expect_window(app, title, title, "its menu command")
                self.check_frame(app, window, title, sizable=False)
                states = self.desktop._property(window, "_NET_WM_STATE") or []
                names = {self.desktop.x.get_atom_name(atom) for atom in states}
                self.assertTrue({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"} <= names,
                                f"{title} shown {showing}: {sorted(names)}")
                self.snap(f"{title} {showing}", app, self.desktop.outer(window))
                if showing == 1:
                    self.close_by_its_close_box(app, window, title)
                else:  # a second click there so soon would be a double click
                    self.desktop.close_window(window)
                    wait_until(lambda: app.x_window(title) is None, f"{title} to close")


if __name__ == "__main__":
    main()
