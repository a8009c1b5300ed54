"""A press on a thumbnail opens the picture in the viewer, sized to the picture; a picture larger
than the main window is squeezed to the main window's size."""

from harness import (EndToEndTest, do_action, extents, find, has_state, inner_of, main, program_size, pyatspi, text,
                     twips_to_pixels, wait_until)

# One that fits the main window, a panorama wider than it, and one larger than it both ways.
PICTURES = {"FITS.JPG": (240, 180), "PANORAMA.JPG": (1000, 200), "POSTER.JPG": (900, 1000)}


def viewer_size(picture, main_window):
    """The viewer's outer size as the program counts it, and its picture's, for a picture opened from a
    thumbnail (pixels)."""
    sizes = []
    for natural, main_size, margin, squeeze in ((picture[0], main_window[0], 100, 100),
                                                (picture[1], main_window[1], 720, 900)):
        if natural <= main_size:
            sizes.append((twips_to_pixels(natural * 15 + margin), natural))
        else:
            sizes.append((main_size, twips_to_pixels(main_size * 15 - squeeze)))
    (window_width, picture_width), (window_height, picture_height) = sizes
    return (window_width, window_height), (picture_width, picture_height)


class Viewer(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.folder = self.pictures("pictures", PICTURES)
        self.write_settings(f"[Preferences]\nstartdir={self.folder}\n")

    def open_and_check(self, app, thumbnail, opened_by):
        name = thumbnail.name
        viewer, window = self.expect_window(app, name, "viewer", opened_by)
        main_window = program_size(self.desktop.inner(app.main_x))
        (width, height), picture = viewer_size(PICTURES[name], main_window)
        area = inner_of(0, 0, width, height)
        wait_until(lambda: (self.desktop.inner(window).width, self.desktop.inner(window).height) == (area.width,
                                                                                                    area.height),
                   f"the viewer of {name} to have an inner area of {area.width} x {area.height}")
        shown = extents(find(viewer, "image"))
        self.assertEqual((shown.width, shown.height), picture, name)
        # The press selected the picture too.
        self.assertEqual(text(app.Text2), self.folder + "/" + name)
        self.snap(f"viewer of {name}", app)
        self.desktop.close_window(window)
        wait_until(lambda: app.x_window(name) is None and self.desktop.active() == app.main_x.id,
                   f"the viewer of {name} to close")

    def test_press_on_a_thumbnail_opens_the_viewer_at_the_picture_size(self):
        app = self.start()
        app.wait_page("1 of 1")
        for thumbnail in app.thumbnails[:3]:
            self.desktop.click(extents(thumbnail).centre)
            self.open_and_check(app, thumbnail, f"a press on the thumbnail of {thumbnail.name}")

    def test_enter_on_a_thumbnail_opens_the_viewer(self):
        app = self.start()
        app.wait_page("1 of 1")
        thumbnail = app.thumbnails[0]
        do_action(thumbnail, "SetFocus")
        wait_until(lambda: has_state(thumbnail, pyatspi.STATE_FOCUSED), "the first thumbnail to have the focus")
        self.desktop.key("Return")
        self.open_and_check(app, thumbnail, f"Enter on the thumbnail of {thumbnail.name}")


if __name__ == "__main__":
    main()
