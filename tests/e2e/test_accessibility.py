"""What a screen reader finds in the main window: every control named for what it means, and every
menu command with its access key; what the desktop and a screen reader are told of each window."""

from harness import (EndToEndTest, actions, children, extents, find, find_all, has_state, main, pyatspi, role, text,
                     wait_until)

PICTURES = {"BEACH.JPG": (320, 240), "CASTLE.JPG": (240, 320), "GARDEN.BMP": (200, 150)}
TOOLBAR = ["Previous Page", "Next Page", "Copy File", "Search for files...", "Slide Show", "Exit Pixolet"]


class Accessibility(EndToEndTest):

    def test_main_window_controls_are_named(self):
        folder = self.pictures("pictures", PICTURES)
        self.write_settings(f"[Preferences]\nstartdir={folder}\n")
        app = self.start()
        app.wait_page("1 of 1")

        # Each thumbnail is a graphic named after the picture it shows; the empty ones have no name.
        self.assertEqual(len(app.thumbnails), 42)
        self.assertEqual(sorted(app.thumbnail_names()[:3]), sorted(PICTURES))
        self.assertEqual(app.thumbnail_names()[3:], [""] * 39)
        for thumbnail in app.thumbnails:
            self.assertTrue(has_state(thumbnail, pyatspi.STATE_FOCUSABLE), thumbnail.name)
            self.assertIn("Press", actions(thumbnail))

        # Each toolbar button is named and described by its tooltip, in the toolbar's order.
        buttons = find_all(app.main, "push button")
        self.assertEqual([b.name for b in buttons], TOOLBAR)
        self.assertEqual([b.description for b in buttons], TOOLBAR)

        # The page indicator shows the page but is disabled; the path box is to be typed in.
        self.assertEqual(text(app.Text1), "1 of 1")
        self.assertFalse(has_state(app.Text1, pyatspi.STATE_ENABLED))
        self.assertTrue(has_state(app.Text2, pyatspi.STATE_EDITABLE))
        self.assertTrue(has_state(app.Text2, pyatspi.STATE_FOCUSABLE))
        self.assertTrue(find(app.main, "list", "Folder"))
        self.assertTrue(find(app.main, "combo box", "Drive"))

    def test_menu_commands_have_access_keys(self):
        app = self.start()
        menus = {}
        # The menu bar's menus; their items are inside each menu's popup.
        for menu in find_all(app.main, "menu item"):
            items = [i for popup in children(menu) for i in children(popup) if i.name]
            menus[menu.name] = (key_binding(menu), [(i.name, key_binding(i)) for i in items])
        self.assertEqual(menus, {
            "File": ("Alt+F", [("Preferences", "Alt+P"), ("Exit", "Alt+x")]),
            "Help": ("Alt+H", [("About", "Alt+A")]),
        })


    def test_windows_are_a_frame_and_dialogs_with_only_a_close_box(self):
        folder = self.pictures("pictures", PICTURES)
        self.write_settings(f"[Preferences]\nstartdir={folder}\n")
        app = self.start()
        app.wait_page("1 of 1")
        self.assertEqual(role(app.main), "frame")
        main_actions = self.desktop.allowed_actions(app.main_x)
        self.assertLessEqual({"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "CLOSE"}, main_actions)

        def check_dialog(title, opened_by, open_it):
            open_it()
            dialog, window = self.expect_window(app, title, title, opened_by)
            self.assertEqual(role(dialog), "dialog", title)
            allowed = wait_until(lambda: self.desktop.allowed_actions(window), f"what {title!r} allows")
            self.assertIn("CLOSE", allowed, title)
            self.assertFalse({"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"} & allowed, title)
            self.snap(title, app)
            return dialog, window

        dialog, window = check_dialog("About Pixolet", "Help, About", lambda: self.desktop.key("alt+h", "a"))
        self.desktop.close_window(window)
        wait_until(lambda: app.x_window("About Pixolet") is None, "the About box to close")

        dialog, window = check_dialog("Preferences", "File, Preferences", lambda: self.desktop.key("alt+f", "p"))
        self.assertTrue(find(dialog, "combo box", "Drive"))
        self.desktop.close_window(window)
        wait_until(lambda: app.x_window("Preferences") is None, "the preferences to close")

        thumbnail = app.thumbnails[0]
        dialog, window = check_dialog(thumbnail.name, "a press on a thumbnail",
                                      lambda: self.desktop.click(extents(thumbnail).centre))
        # The viewer's frame can still be sized.
        self.assertIn("RESIZE", self.desktop.allowed_actions(window))
        self.desktop.close_window(window)
        wait_until(lambda: app.x_window(thumbnail.name) is None, "the viewer to close")


def key_binding(accessible):
    action = accessible.queryAction()
    return action.getKeyBinding(0) if action.nActions else ""


if __name__ == "__main__":
    main()
