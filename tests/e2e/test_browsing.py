"""Browsing with the mouse: open a folder in the folder list, turn its pages, select a picture,
and resize the main window."""

import os
import shutil

from harness import (OUTPUT, EndToEndTest, Rect, children, extents, find, has_state, main, pyatspi, text,
                     twips_to_pixels, wait_until)

# Fifty pictures named as a camera names them: two pages, the second with eight.
PICTURES = {f"IMG_{4301 + i}.JPG": (240 + 16 * (i % 5), 160 + 20 * (i % 4)) for i in range(50)}

# The main window's design: its inner area, the thumbnail panel and the thumbnail grid, in twips.
DESIGN_INNER = (6975, 6435)
FRAME1 = (2850, 345, 4125, 5835)
THUMBNAIL = (675, 810)


def grid_place(k):
    return (30 + 675 * (k % 6), 120 + 810 * (k // 6))


def relative(rect, origin):
    return (rect.x - origin.x, rect.y - origin.y, rect.width, rect.height)


class Browsing(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.folder = self.pictures("pictures", PICTURES)
        self.current_folder = os.path.realpath(self.folder) + "/"

    def open_in_folder_list(self, app, name):
        folders = find(app.main, "list", "Folder")
        item = wait_until(lambda: next((i for i in children(folders) if i.name.strip() == name), None),
                          f"{name!r} in the folder list")
        self.desktop.click(extents(item).centre, repeat=2)

    def test_open_a_folder_turn_its_pages_and_select_a_picture(self):
        app = self.start()
        # The first run starts in the folder it was started from, which holds no pictures.
        self.assertEqual(text(app.Text1), "1 of 1")
        self.assertEqual(app.thumbnail_names(), [""] * 42)

        self.open_in_folder_list(app, "pictures")
        app.wait_page("1 of 2")
        first_page = app.thumbnail_names()
        self.assertEqual(len(first_page), 42)
        self.assertTrue(set(first_page) <= set(PICTURES), first_page)
        self.assertEqual(len(set(first_page)), 42)
        self.snap("folder opened", app)

        self.desktop.click(extents(app.button("Next Page")).centre)
        app.wait_page("2 of 2")
        second_page = app.thumbnail_names()
        self.assertEqual(second_page[8:], [""] * 34)
        self.assertEqual(sorted(first_page + second_page[:8]), sorted(PICTURES))
        self.snap("second page", app)

        self.desktop.click(extents(app.button("Previous Page")).centre)
        app.wait_page("1 of 2")
        self.assertEqual(app.thumbnail_names(), first_page)

        chosen = app.thumbnails[9]
        self.desktop.click(extents(chosen).centre, button=3)
        wait_until(lambda: text(app.Text2) == self.current_folder + first_page[9],
                   "the clicked picture's path in the path box")
        # The path box is narrower than the path; show its end, as a person would scroll to it.
        self.desktop.click(extents(app.Text2).centre)
        self.desktop.key("End")
        window = self.desktop.outer(app.main_x)
        shot = self.snap("main window", app, window)
        shutil.copy(shot, os.path.join(OUTPUT, "screenshot.png"))

    def test_thumbnails_follow_a_resized_window(self):
        self.write_settings(f"[Preferences]\nstartdir={self.folder}\n")
        app = self.start()
        app.wait_page("1 of 2")
        panel = find(app.main, "panel")
        menu_height = extents(find(app.main, "menu bar")).height

        # At start-up the window has its design size and the grid its design places.
        inner = self.desktop.inner(app.main_x)
        self.assertEqual((inner.width, inner.height - menu_height), tuple(map(twips_to_pixels, DESIGN_INNER)))
        for k in (0, 7, 41):
            x, y = grid_place(k)
            self.assertEqual(relative(extents(app.thumbnails[k]), extents(panel)),
                             tuple(map(twips_to_pixels, (x, y, *THUMBNAIL))), f"Image1({k})")

        self.desktop.resize(app.main_x, 700, 620)
        wait_until(lambda: self.desktop.inner(app.main_x).width == 700 and self.desktop.inner(app.main_x).height == 620,
                   "the window manager to resize the window")

        # Every control moves and grows with the window's inner area, as a whole percentage of it.
        wp = 700 * 15 * 100 // DESIGN_INNER[0]
        hp = (620 - menu_height) * 15 * 100 // DESIGN_INNER[1]

        def scaled(x, y, width, height):
            return tuple(map(twips_to_pixels, (x * wp // 100, y * hp // 100, width * wp // 100, height * hp // 100)))

        def placed():
            window = self.desktop.inner(app.main_x)
            client = Rect(window.x, window.y + menu_height, window.width, window.height - menu_height)
            if relative(extents(panel), client) != scaled(*FRAME1):
                return False
            return all(relative(extents(app.thumbnails[k]), extents(panel)) == scaled(*grid_place(k), *THUMBNAIL)
                       for k in range(42))
        wait_until(placed, f"the panel and the thumbnails scaled by {wp}% x {hp}%")
        self.assertTrue(all(has_state(t, pyatspi.STATE_SHOWING) for t in app.thumbnails))
        self.snap("resized", app)


if __name__ == "__main__":
    main()
