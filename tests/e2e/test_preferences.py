"""File, Preferences: the dialog shows the preferences, Ok keeps what was changed and Cancel drops
it; the settings file holds the kept values once the main window closes."""

import os

from harness import (EndToEndTest, children, do_action, extents, find, has_state, main, pyatspi, read_settings,
                     wait_until)

PICTURES = {"LAKE.JPG": (300, 200), "DUNES.JPG": (300, 200)}


class Preferences(EndToEndTest):

    def open_dialog(self, app):
        self.desktop.key("alt+f", "p")
        dialog, _ = self.expect_window(app, "Preferences", "preferences", "File, Preferences")
        controls = {
            "slider": find(dialog, "slider"),
            "check": find(dialog, "check box"),
            "label": find(dialog, "label", lambda name: name.startswith("Show Each Image For")),
            "folders": find(dialog, "list"),
        }
        return dialog, controls

    def interval_label(self, controls, seconds):
        wait_until(lambda: controls["label"].name == f"Show Each Image For {seconds} Seconds",
                   f"the dialog to offer {seconds} seconds")

    def set_slider(self, controls, key, presses):
        do_action(controls["slider"], "SetFocus")
        wait_until(lambda: has_state(controls["slider"], pyatspi.STATE_FOCUSED), "the slider to have the focus")
        self.desktop.key(*[key] * presses)

    def close_with(self, app, dialog, caption):
        self.desktop.click(extents(find(dialog, "push button", caption)).centre)
        wait_until(lambda: app.x_window("Preferences") is None and self.desktop.active() == app.main_x.id,
                   f"{caption} to close the dialog")

    def test_ok_keeps_the_choices_and_cancel_drops_them(self):
        folder = self.pictures("pictures", PICTURES)
        os.mkdir(os.path.join(folder, "Archive"))
        self.write_settings(f"[Preferences]\nstartdir={folder}\nshowtime=1000\nautosize=False\n")
        app = self.start()
        app.wait_page("1 of 1")

        dialog, controls = self.open_dialog(app)
        self.interval_label(controls, 1)
        self.assertEqual(controls["slider"].queryValue().currentValue, 1)
        self.assertFalse(has_state(controls["check"], pyatspi.STATE_CHECKED))
        # Three seconds, auto-size on, and the Archive folder to start in.
        self.set_slider(controls, "Right", 2)
        self.interval_label(controls, 3)
        self.desktop.click(extents(controls["check"]).centre)
        wait_until(lambda: has_state(controls["check"], pyatspi.STATE_CHECKED), "the check box to be ticked")
        archive = wait_until(lambda: next((i for i in children(controls["folders"]) if i.name.strip() == "Archive"),
                                          None), "Archive in the dialog's folder list")
        self.desktop.click(extents(archive).centre, repeat=2)
        # The list now shows Archive's ancestors and Archive itself, chosen.
        wait_until(lambda: any(i.name.strip() == "Archive" and has_state(i, pyatspi.STATE_SELECTED)
                               for i in children(controls["folders"])), "Archive to be the chosen folder")
        self.snap("preferences changed", app)
        self.close_with(app, dialog, "Ok")

        # The dialog opens on the kept values; what is changed and cancelled is dropped.
        dialog, controls = self.open_dialog(app)
        self.interval_label(controls, 3)
        self.assertTrue(has_state(controls["check"], pyatspi.STATE_CHECKED))
        self.set_slider(controls, "Left", 1)
        self.interval_label(controls, 2)
        self.desktop.click(extents(controls["check"]).centre)
        wait_until(lambda: not has_state(controls["check"], pyatspi.STATE_CHECKED), "the check box to be cleared")
        self.close_with(app, dialog, "Cancel")

        self.desktop.close_window(app.main_x)
        self.assertEqual(app.wait_ended(), 0)
        self.assertEqual(read_settings(app.settings_file)["preferences"],
                         {"startdir": os.path.join(folder, "Archive"), "showtime": "3000", "autosize": "True"})


if __name__ == "__main__":
    main()
