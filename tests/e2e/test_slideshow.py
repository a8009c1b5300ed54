"""The slide show steps through the folder's pictures in the viewer, one a tick, from the last back
to the first; with auto-size on, the viewer fits each picture and stands centred on the screen."""

from harness import (SCREEN, EndToEndTest, extents, find_all, has_state, inner_of, main, pyatspi, text,
                     twips_to_pixels, wait_until)

# Three sizes the viewer can be told apart by, all smaller than the main window.
PICTURES = {"SLIDE_A.JPG": (200, 150), "SLIDE_B.JPG": (280, 200), "SLIDE_C.JPG": (160, 240)}
TICKS = 5


def fitted(picture):
    """Where the viewer's inner area stands when it fits a picture smaller than the main window (pixels)."""
    width = twips_to_pixels(picture[0] * 15 + 100)
    height = twips_to_pixels(picture[1] * 15 + 720)
    left = twips_to_pixels(SCREEN[0] * 15 / 2 - width * 15 / 2)
    top = twips_to_pixels(SCREEN[1] * 15 / 2 - height * 15 / 2)
    area = inner_of(left, top, width, height)
    return (area.x, area.y, area.width, area.height)


class SlideShow(EndToEndTest):

    def test_slide_show_steps_through_the_folder_and_wraps(self):
        folder = self.pictures("slides", PICTURES)
        self.write_settings(f"[Preferences]\nstartdir={folder}\nshowtime=1000\nautosize=True\n")
        app = self.start()
        app.wait_page("1 of 1")
        # The show goes in the order of the folder's list, which the thumbnails show.
        order = app.thumbnail_names()[:3]
        self.assertEqual(sorted(order), sorted(PICTURES))

        self.desktop.click(extents(app.button("Slide Show")).centre)
        title = f"Slide Show of {folder}/"
        viewer, window = self.expect_window(app, title, "slideshow", "the Slide Show button")
        self.assertFalse([b for b in find_all(viewer, "push button", "Print") if has_state(b, pyatspi.STATE_SHOWING)],
                         "a slide show has no Print button")

        # Watch the viewer's place and size: each picture shows as one fitted, centred viewer.
        places = {fitted(PICTURES[name]): name for name in order}
        shown = []

        def next_slide():
            area = self.desktop.inner(window)
            name = places.get((area.x, area.y, area.width, area.height))
            return name if name and (not shown or shown[-1] != name) else None
        while len(shown) < TICKS:
            shown.append(wait_until(next_slide, f"the slide after {shown}"))
            self.snap(f"slide {len(shown)} {shown[-1]}", app)
        following = {order[i]: order[(i + 1) % 3] for i in range(3)}
        self.assertEqual(shown[1:], [following[name] for name in shown[:-1]], f"slides in the order {order}")
        self.assertEqual(app.accessible_window(title).name, title)

        self.desktop.close_window(window)
        wait_until(lambda: app.x_window(title) is None and self.desktop.active() == app.main_x.id,
                   "the slide show to close")
        self.assertEqual(text(app.Text1), "1 of 1")


if __name__ == "__main__":
    main()
