"""Using the main window from the keyboard alone: the folder list, the toolbar through Tab, and the
thumbnails with the arrow keys, with the focus visible on screen."""

from harness import EndToEndTest, Rect, children, extents, find, has_state, main, pyatspi, text, wait_until

PICTURES = {f"DSC0{1200 + i}.JPG": (200, 150) for i in range(50)}
TOOLBAR = ["Previous Page", "Next Page", "Copy File", "Search for files...", "Slide Show", "Exit Pixolet"]


def focused(candidates):
    return [c for c in candidates if has_state(c, pyatspi.STATE_FOCUSED)]


class Keyboard(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.folder = self.pictures("pictures", PICTURES)

    def start_here(self):
        self.app = self.start()
        self.folders = find(self.app.main, "list", "Folder")
        self.buttons = [self.app.button(tooltip) for tooltip in TOOLBAR]
        # What can take the focus in the main window, in no particular order.
        self.controls = self.buttons + [self.app.Text2, find(self.app.main, "combo box"), self.folders,
                                        *self.app.thumbnails]
        return self.app

    def focus(self):
        """The one control that has the keyboard focus."""
        return wait_until(lambda: (lambda f: f[0] if len(f) == 1 else None)(focused(self.controls)),
                          "one control with the focus")

    def press(self, key, then):
        """Presses key and waits until the focus has moved to then."""
        self.desktop.key(key)
        wait_until(lambda: focused(self.controls) == [then], f"{key} to move the focus to {then.name!r}")

    def tab_to(self, target, key="Tab"):
        """Presses Tab until target has the focus; each press must move the focus somewhere new."""
        seen = []
        while not has_state(target, pyatspi.STATE_FOCUSED):
            before = self.focus()
            seen.append(before.name)
            self.assertLessEqual(len(seen), len(self.controls), f"{target.name!r} never got the focus: {seen}")
            self.desktop.key(key)
            wait_until(lambda: self.focus() != before, f"{key} to move the focus on from {before.name!r}")
        return seen

    def test_folder_list_and_toolbar(self):
        app = self.start_here()
        self.tab_to(self.folders)
        # The folder list starts on the folder the program started in; its first subfolder is next.
        self.desktop.key("Down")
        item = next(i for i in children(self.folders) if i.name.strip() == "pictures")
        wait_until(lambda: has_state(item, pyatspi.STATE_SELECTED), "the pictures folder to be chosen")
        self.desktop.key("Return")
        app.wait_page("1 of 2")
        self.snap("folder opened from the keyboard", app)

        # Every toolbar button is a stop of the Tab chain, left to right.
        self.tab_to(self.buttons[0])
        for button in self.buttons[1:]:
            self.press("Tab", button)
        self.press("shift+Tab", self.buttons[4])
        self.tab_to(self.buttons[1], key="shift+Tab")
        self.desktop.key("space")
        app.wait_page("2 of 2")
        self.press("shift+Tab", self.buttons[0])
        self.desktop.key("space")
        app.wait_page("1 of 2")

    def test_thumbnails_with_the_arrow_keys(self):
        self.write_settings(f"[Preferences]\nstartdir={self.folder}\n")
        app = self.start_here()
        app.wait_page("1 of 2")
        # The thumbnails are one stop of the Tab chain: Tab enters them at the first one ...
        self.tab_to(self.buttons[-1])
        self.press("Tab", app.thumbnails[0])
        grid = app.thumbnails
        # ... the arrow keys move between neighbours in the 6 x 7 grid ...
        for key, k in (("Right", 1), ("Down", 7), ("Down", 13), ("Left", 12), ("Up", 6), ("Right", 7)):
            self.press(key, grid[k])
        self.snap("thumbnail 7 has the focus", app)
        # ... a thumbnail with the focus is drawn with a frame, which goes when the focus goes ...
        border = self.left_border(grid[7])
        focused_look = self.desktop.pixels(border)
        self.press("Right", grid[8])
        wait_until(lambda: self.desktop.pixels(border) != focused_look, "the focus frame to leave Image1(7)")
        unfocused_look = self.desktop.pixels(border)
        self.press("Left", grid[7])
        wait_until(lambda: self.desktop.pixels(border) == focused_look, "the focus frame to come back to Image1(7)")
        self.assertNotEqual(focused_look, unfocused_look)
        # ... Space selects the picture, as a click does ...
        self.desktop.key("space")
        wait_until(lambda: text(app.Text2) == self.folder + "/" + grid[7].name,
                   "the focused picture's path in the path box")
        # ... and Tab leaves them for the control after them.
        self.desktop.key("Tab")
        wait_until(lambda: not focused(grid) and len(focused(self.controls)) == 1, "Tab to leave the thumbnails")

    def left_border(self, thumbnail):
        box = extents(thumbnail)
        return Rect(box.x, box.y + box.height // 4, 3, box.height // 2)


if __name__ == "__main__":
    main()
