"""Runs the real pixolet program on a private X display and uses it as a person would.

Every test gets a fresh X server (Xvfb) with a window manager (openbox, or the one PIXOLET_E2E_WM
names), a private home and settings folder, and the program started in a folder of its own. The test moves the mouse and
types through the X server (xdotool), reads the windows through the X server (python-xlib) and
reads the controls through the accessibility tree (AT-SPI), the way a screen reader does.

The whole test program runs on a private D-Bus session bus, as dbus-run-session would run it,
which carries the accessibility bus; when the program ends, however it ends, the session and
everything on it end too.
Screenshots of each step go to the test's output folder ($PIXOLET_E2E_OUTPUT).
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SESSION_MARK = "PIXOLET_E2E_SESSION"


def _die_with_parent():
    # Nothing a test starts may outlive it when it is killed (ctest's timeout).
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def _session_bus(env):
    """Starts a private D-Bus session bus (the one dbus-run-session would start) and returns the
    daemon and its address. It dies with this program, however this program ends."""
    read_end, write_end = os.pipe()
    try:
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                                  pass_fds=(write_end,), env=env, stdin=subprocess.DEVNULL,
                                  preexec_fn=_die_with_parent)
        os.close(write_end)
        write_end = None
        address = b""
        with os.fdopen(read_end, "rb", closefd=False) as pipe:
            address = pipe.readline().strip()
        if not address:
            daemon.kill()
            sys.exit("The private D-Bus session did not start.")
        return daemon, address.decode()
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


# Before anything talks to D-Bus: run this program again on a session bus of its own, with a
# private home and runtime folder, so no test ever sees the user's desktop or settings.
if os.environ.get(SESSION_MARK) is None:
    if shutil.which("dbus-daemon") is None:
        sys.exit("The end-to-end tests need dbus-daemon; ./test.sh installs it.")
    # ctest's timeout: end as if the test ended, so the session goes too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    session = tempfile.mkdtemp(prefix="pixolet-e2e-session-")
    for folder in ("home", "runtime"):
        os.mkdir(os.path.join(session, folder), 0o700)
    env = dict(os.environ)
    env.update({
        SESSION_MARK: session,
        "HOME": os.path.join(session, "home"),
        "XDG_RUNTIME_DIR": os.path.join(session, "runtime"),
        "XDG_CONFIG_HOME": os.path.join(session, "home", ".config"),
        "XDG_DATA_HOME": os.path.join(session, "home", ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(session, "home", ".cache"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS",
                 "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                 "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "QT_QPA_PLATFORMTHEME"):
        env.pop(name, None)
    bus = None
    try:
        bus, env["DBUS_SESSION_BUS_ADDRESS"] = _session_bus(env)
        code = subprocess.call([sys.executable, *sys.argv], env=env, stdin=subprocess.DEVNULL,
                               preexec_fn=_die_with_parent)
    finally:
        if bus is not None:
            bus.terminate()
            bus.wait()
        shutil.rmtree(session, ignore_errors=True)
    sys.exit(code)

_die_with_parent()

import re  # noqa: E402
import select  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402
import warnings  # noqa: E402
from dataclasses import dataclass  # noqa: E402

try:
    import pyatspi
    from gi.repository import Atspi, GLib
    from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol
except ImportError as missing:
    sys.exit(f"The end-to-end tests need python3-pyatspi and python3-xlib for {sys.executable} ({missing}); "
             "./test.sh installs them.")

# pyatspi calls libatspi functions that newer releases renamed.
warnings.filterwarnings("ignore", category=DeprecationWarning)

PIXOLET = os.environ.get("PIXOLET_BIN", "pixolet")
SCREENSHOT = os.environ.get("PIXOLET_SCREENSHOT_BIN", "pixolet-screenshot")
PICTURES = os.environ.get("PIXOLET_PICTURES_BIN", "pixolet-test-pictures")
OUTPUT = os.environ.get("PIXOLET_E2E_OUTPUT", os.path.join(tempfile.gettempdir(), "pixolet-e2e-output"))

# How long anything may take to happen before the test gives up on it. Generous: several of these
# tests may share the machine with the whole build.
DEADLINE = 20.0
SCREEN = (1280, 1024)

SKIPPED = 77  # ctest's SKIP_RETURN_CODE

TWIPS_PER_PIXEL = 15

# The window managers a desktop can run, and how each starts. PIXOLET_E2E_WM chooses (openbox by
# default); the tests of the windows themselves run under each of the first five (e2e.cmake), the
# rest only when someone installs them to measure by hand.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "metacity": ["metacity", "--sm-disable", "--no-composite"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "marco": ["marco", "--sm-disable", "--no-composite"],
    "mutter": ["mutter", "--x11", "--sm-disable"],
    "kwin": ["kwin_x11"],
}
WM = os.environ.get("PIXOLET_E2E_WM", "openbox")


def twips_to_pixels(twips):
    """The program's conversion: 15 twips a pixel, rounded half away from zero."""
    value = abs(twips) / TWIPS_PER_PIXEL
    whole = int(value + 0.5)
    return whole if twips >= 0 else -whole


# The frame the program's outer sizes and places count, whatever the window manager draws: the
# inner area of a window the program makes W x H pixels is this much smaller (left, right, top, bottom).
ORIGINAL_FRAME = (3, 3, 23, 4)


def inner_of(left, top, width, height):
    """The inner area, in screen pixels, of a window the program places and sizes so (pixels)."""
    return Rect(left + ORIGINAL_FRAME[0], top + ORIGINAL_FRAME[2], width - ORIGINAL_FRAME[0] - ORIGINAL_FRAME[1],
                height - ORIGINAL_FRAME[2] - ORIGINAL_FRAME[3])


def program_size(inner):
    """A window's outer size as the program counts it, from its inner area on the screen."""
    return (inner.width + ORIGINAL_FRAME[0] + ORIGINAL_FRAME[1], inner.height + ORIGINAL_FRAME[2] + ORIGINAL_FRAME[3])


class Timeout(AssertionError):
    pass


def wait_until(condition, what, timeout=DEADLINE):
    """Polls condition until it gives something true, and returns that; fails after timeout."""
    end = time.monotonic() + timeout
    last = None
    while True:
        try:
            result = condition()
            last = result
            if result:
                return result
        except (GLib.Error, xerror.XError, RuntimeError, LookupError) as failure:
            last = failure
        if time.monotonic() > end:
            raise Timeout(f"timed out after {timeout:g} s waiting for {what} (last seen: {last!r})")
        time.sleep(0.02)


def _start(command, **options):
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, **options)


def _stop(process, timeout=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def grown(self, left, right, top, bottom):
        return Rect(self.x - left, self.y - top, self.width + left + right, self.height + top + bottom)


# --- The X display ----------------------------------------------------------------------------

class Desktop:
    """An X server of our own with a window manager on it."""

    def __init__(self, folder, wm=WM):
        self.folder = folder
        self.wm_name = wm
        self.xvfb = self.wm = self.x = None
        self.logs = []
        try:
            self.name = self._start_server()
            self.x = xdisplay.Display(self.name)
            self.root = self.x.screen().root
            if shutil.which(WINDOW_MANAGERS[wm][0]) is None:
                raise unittest.SkipTest(f"{wm} is not installed")
            # kwin is a Qt program: it draws on this display whatever the tests' own Qt programs use.
            self.wm = _start(WINDOW_MANAGERS[wm], env=self.env(QT_QPA_PLATFORM="xcb"), stdout=self._log(wm),
                             stderr=subprocess.STDOUT)
            wait_until(self._wm_ready, "the window manager")
        except BaseException:
            self.close()
            raise

    def _start_server(self):
        # Xvfb picks a free display number itself and writes it to the pipe.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = _start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                "-nolisten", "tcp", "-noreset"],
                               pass_fds=(write_end,), stdout=self._log("xvfb"), stderr=subprocess.STDOUT)
            os.close(write_end)
            write_end = None
            number = b""
            end = time.monotonic() + DEADLINE
            while not number.endswith(b"\n"):
                if time.monotonic() > end or self.xvfb.poll() is not None:
                    raise RuntimeError("Xvfb did not start; see xvfb.log")
                if select.select([read_end], [], [], 0.1)[0]:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise RuntimeError("Xvfb did not tell its display number")
                    number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _log(self, name):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        self.logs.append(log)
        return log

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.update(extra)
        return env

    def close(self):
        _stop(self.wm)
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        _stop(self.xvfb)
        for log in self.logs:
            log.close()

    def atom(self, name):
        return self.x.intern_atom(name)

    def _property(self, window, name, kind=X.AnyPropertyType):
        prop = window.get_full_property(self.atom(name), kind)
        return prop.value if prop else None

    def _wm_ready(self):
        check = self._property(self.root, "_NET_SUPPORTING_WM_CHECK")
        return check is not None and len(check) > 0

    # Windows managed by the window manager, with their titles and process ids.
    def windows(self):
        ids = self._property(self.root, "_NET_CLIENT_LIST") or []
        return [self.x.create_resource_object("window", wid) for wid in ids]

    def title(self, window):
        value = self._property(window, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if value is None:
            value = self._property(window, "WM_NAME")
        if isinstance(value, bytes):
            value = value.decode("utf-8", "replace")
        return value or ""

    def pid(self, window):
        value = self._property(window, "_NET_WM_PID", Xatom.CARDINAL)
        return int(value[0]) if value is not None and len(value) else None

    def window(self, pid, title):
        """The managed window of process pid whose title matches (a string or a predicate)."""
        for window in self.windows():
            try:
                name = self.title(window)
                if self.pid(window) == pid and (title(name) if callable(title) else name == title):
                    return window
            except Exception:  # gone meanwhile
                continue
        return None

    def inner(self, window):
        """The window's own area in screen pixels, without the frame."""
        geometry = window.get_geometry()
        origin = self.root.translate_coords(window, 0, 0)
        return Rect(origin.x, origin.y, geometry.width, geometry.height)

    def frame_extents(self, window):
        value = self._property(window, "_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        return tuple(int(v) for v in value) if value is not None and len(value) == 4 else None

    def outer(self, window):
        """The window with the frame the window manager draws around it."""
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return self.inner(window).grown(left, right, top, bottom)

    def allowed_actions(self, window):
        """What the window manager lets the user do with the window: MINIMIZE, MAXIMIZE_HORZ, CLOSE, ..."""
        atoms = self._property(window, "_NET_WM_ALLOWED_ACTIONS", Xatom.ATOM) or []
        return {self.x.get_atom_name(atom).replace("_NET_WM_ACTION_", "") for atom in atoms}

    def active(self):
        value = self._property(self.root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return int(value[0]) if value is not None and len(value) else None

    def _message(self, window, name, data):
        event = protocol.event.ClientMessage(window=window, client_type=self.atom(name), data=(32, data))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()

    def close_window(self, window):
        """What the close box in the title bar does."""
        self._message(window, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2, 0, 0, 0])

    def move(self, window, x, y):
        """What dragging the window by its title bar does: its frame's top left goes to (x, y)."""
        # static gravity would place the window's own area; north-west places its frame
        flags = 1 | (1 << 8) | (1 << 9) | (2 << 12)
        self._message(window, "_NET_MOVERESIZE_WINDOW", [flags, x, y, 0, 0])

    def resize(self, window, width, height):
        """What dragging the frame's corner does: the window's own area becomes width x height."""
        # gravity from the window, only width and height given, source: a user's tool
        flags = (1 << 10) | (1 << 11) | (2 << 12)
        self._message(window, "_NET_MOVERESIZE_WINDOW", [flags, 0, 0, width, height])

    def pixels(self, rect):
        """The screen's pixels in rect, as rows of (red, green, blue)."""
        image = self.root.get_image(rect.x, rect.y, rect.width, rect.height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        rows = []
        for y in range(rect.height):
            row = []
            for x in range(rect.width):
                blue, green, red = data[(y * rect.width + x) * 4:(y * rect.width + x) * 4 + 3]
                row.append((red, green, blue))
            rows.append(row)
        return rows

    # Input, through the X server's test extension.
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env(), check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=DEADLINE)

    def click(self, point, button=1, repeat=1):
        pointer = self.root.query_pointer()
        # --sync waits for the pointer to move, which it doesn't when it is there already; and a
        # button that came up under a pointer that stood still may not know it is there.
        if (pointer.root_x, pointer.root_y) == tuple(point):
            self.xdotool("mousemove", "--sync", point[0] + 1, point[1])
        self.xdotool("mousemove", "--sync", point[0], point[1])
        self.xdotool("click", "--repeat", repeat, "--delay", 60, button)

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def screenshot(self, path, rect=None):
        area = [rect.x, rect.y, rect.width, rect.height] if rect else []
        subprocess.run([SCREENSHOT, path, *map(str, area)], env=self.env(QT_QPA_PLATFORM="xcb"), check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=DEADLINE)


# --- The accessibility tree -------------------------------------------------------------------

def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    queue = [accessible]
    while queue:
        node = queue.pop(0)
        yield node
        if node.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_COMBO_BOX):
            continue  # menus and drop-downs are walked only when asked for
        queue.extend(child for child in children(node) if child is not None)


def role(accessible):
    return accessible.getRoleName()


def find_all(root, role_name=None, name=None):
    found = []
    for node in descendants(root):
        if role_name is not None and role(node) != role_name:
            continue
        if name is not None and not (name(node.name) if callable(name) else node.name == name):
            continue
        found.append(node)
    return found


def find(root, role_name=None, name=None):
    """The one control with this role and name; fails when there is none or more than one."""
    found = find_all(root, role_name, name)
    if len(found) != 1:
        raise LookupError(f"{len(found)} controls with role {role_name!r} and name {name!r}")
    return found[0]


def text(accessible):
    return accessible.queryText().getText(0, -1)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return Rect(box.x, box.y, box.width, box.height)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def actions(accessible):
    action = accessible.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(accessible, name):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise LookupError(f"{accessible.name!r} has no action {name!r}, only {actions(accessible)}")


def desktop():
    return pyatspi.Registry.getDesktop(0)


# --- The program ------------------------------------------------------------------------------

class Pixolet:
    """The pixolet program, started on a desktop in a folder, with a settings folder of its own."""

    def __init__(self, desktop_, folder, config, log, program=PIXOLET, **env):
        self.desktop = desktop_
        self.config = config
        # Qt offers its accessibility tree on the bus only when asked to, or to a screen reader.
        self.process = _start([program], cwd=folder, env=desktop_.env(
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            XDG_CONFIG_HOME=config,
            **env,
        ), stdout=log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self.app = wait_until(self._find_app, "pixolet on the accessibility bus")

    def _find_app(self):
        self._check_running()
        for app in children(desktop()):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def _check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"pixolet ended (exit status {self.process.returncode})")

    @property
    def settings_file(self):
        return os.path.join(self.config, "Pixolet", "Pixolet.ini")

    def top_windows(self):
        return [w for w in children(self.app) if w is not None]

    def accessible_window(self, title):
        """The program's top-level window with this title (a string or a predicate), shown."""
        for window in self.top_windows():
            name = window.name
            if (title(name) if callable(title) else name == title) and has_state(window, pyatspi.STATE_SHOWING):
                return window
        return None

    def x_window(self, title):
        return self.desktop.window(self.pid, title)

    def wait_window(self, title, what, timeout=DEADLINE):
        """Waits until a window with this title is shown and managed, and returns both views of it."""
        def shown():
            self._check_running()
            accessible = self.accessible_window(title)
            window = self.x_window(title)
            if accessible is None or window is None or self.desktop.frame_extents(window) is None:
                return None
            return accessible, window
        return wait_until(shown, what, timeout)

    def wait_main_window(self):
        """The main window, once the start-up scan has finished and the window manager shows it."""
        self.main, self.main_x = self.wait_window("Pixolet ", "the main window after start-up")
        wait_until(lambda: self.desktop.active() == self.main_x.id, "the main window to have the focus")
        self.Text1 = find(self.main, "text", "Page")
        self.Text2 = find(self.main, "text", "Selected picture")
        self.thumbnails = find_all(self.main, "image")
        return self.main

    def button(self, tooltip):
        return find(self.main, "push button", tooltip)

    def wait_page(self, indicator):
        wait_until(lambda: text(self.Text1) == indicator and self.main.name == "Pixolet ",
                   f"the page indicator to read {indicator!r}")

    def thumbnail_names(self):
        return [t.name for t in self.thumbnails]

    def wait_ended(self, timeout=DEADLINE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"pixolet still running {timeout:g} s after it was asked to end")

    def stop(self):
        _stop(self.process)


class EndToEndTest(unittest.TestCase):
    """Each test: a fresh desktop, a folder of its own, and helpers to start pixolet there."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="pixolet-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # Apart for each window manager: the same test may run under several at once.
        self.output = os.path.join(OUTPUT, self.id().split(".", 1)[-1] + ("" if WM == "openbox" else "-" + WM))
        shutil.rmtree(self.output, ignore_errors=True)
        os.makedirs(self.output)
        self.step = 0
        # Hidden, so the folder lists of the program show only the picture folders of the test.
        self.config = os.path.join(self.root, ".config")
        os.mkdir(self.config)
        logs = os.path.join(self.root, ".logs")
        os.mkdir(logs)
        self.desktop = Desktop(logs)
        self.addCleanup(self._keep_logs, logs)
        self.addCleanup(self.desktop.close)
        desktop().childCount  # the accessibility bus is up before the program looks for it

    def _keep_logs(self, logs):
        for name in os.listdir(logs):
            shutil.copy(os.path.join(logs, name), self.output)

    def pictures(self, folder, pictures):
        """Paints pictures (name -> (width, height)) into a new folder under the test's root."""
        path = os.path.join(self.root, folder)
        os.makedirs(path, exist_ok=True)
        args = [PICTURES, path]
        for name, (width, height) in pictures.items():
            args += [name, f"{width}x{height}"]
        subprocess.run(args, check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=DEADLINE)
        return path

    def write_settings(self, text_):
        folder = os.path.join(self.config, "Pixolet")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "Pixolet.ini")
        with open(path, "w", encoding="utf-8") as file:
            file.write(text_)
        return path

    def start(self, folder=None, program=PIXOLET, **env):
        """Starts pixolet in folder (the test's root by default) and waits for its main window."""
        log = open(os.path.join(self.output, "pixolet.log"), "ab")
        self.addCleanup(log.close)
        app = Pixolet(self.desktop, folder or self.root, self.config, log, program, **env)
        self.addCleanup(app.stop)
        app.wait_main_window()
        self.snap("started", app)
        return app

    def snap(self, what, app=None, rect=None):
        """Saves the screen (or rect of it) as the next step's screenshot."""
        self.step += 1
        name = f"{self.step:02d}-{re.sub(r'[^A-Za-z0-9]+', '-', what).strip('-')}.png"
        self.desktop.screenshot(os.path.join(self.output, name), rect)
        return os.path.join(self.output, name)

    def expect_window(self, app, title, feature, opened_by):
        """The window of `feature` that opened_by should have opened."""
        return app.wait_window(title, f"{opened_by} to open the {feature} window {title!r}", DEADLINE)


def read_settings(path):
    """The settings file as {section: {key: value}}, in the plain form the program writes."""
    sections = {}
    current = None
    with open(path, encoding="utf-8-sig") as file:
        for line in file:
            line = line.strip()
            if not line or line[0] in ";#":
                continue
            if line.startswith("["):
                current = sections.setdefault(line[1:line.index("]")].lower(), {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current.setdefault(key.strip().lower(), value.strip())
    return sections


def main():
    """Runs the test program's tests; exits with ctest's skip code when every one of them skipped."""
    Atspi.set_timeout(int(DEADLINE * 1000), int(DEADLINE * 1000))
    desktop().set_cache_mask(Atspi.Cache.NONE)
    # Our own warning filters stay: unittest would otherwise show every warning of pyatspi.
    program = unittest.main(exit=False, verbosity=2, warnings=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    skipped = {getattr(test, "test_case", test).id() for test, _ in result.skipped}
    if result.testsRun and len(skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
