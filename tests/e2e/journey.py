#!/usr/bin/env python3
"""The whole journey of a new user through the real glimmora, under an X server (run by xvfb-run).

journey.py GLIMMORA JOURNEY_GOOGLE

Starts the fake Google server (journey_google) and glimmora with a fresh home whose installation file
points at it, then drives the window as a user would: keys and clicks through xdotool, at the places the
program's test probe (GLIMMORA_TEST_PROBE) reports. The system browser is headless Chromium, put in front
of the program as xdg-open; it refuses an address with a sign-in state on its command line. After each step the preferences file is read back as JSON; at the end the
window is closed the way a window manager closes it and the file must be as it was.

Every wait is for a condition, with a time limit; a failing step names itself and prints the logs.
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# Sanitised builds start and draw slowly on a software renderer.
TIMEOUT = 120


class JourneyError(Exception):
    pass


def png(width, height, rgb):
    """A small picture: a vertical gradient of one colour."""
    rows = []
    for y in range(height):
        shade = 0.5 + 0.5 * y / height
        pixel = bytes(int(c * shade) for c in rgb)
        rows.append(b"\x00" + pixel * width)
    raw = zlib.compress(b"".join(rows), 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def wait_for(what, condition, timeout=TIMEOUT, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise JourneyError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class XDisplay:
    """The one thing xdotool cannot do: ask a window to close, as a window manager does (WM_DELETE_WINDOW)."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [
            ("type", ctypes.c_int),
            ("serial", ctypes.c_ulong),
            ("send_event", ctypes.c_int),
            ("display", ctypes.c_void_p),
            ("window", ctypes.c_ulong),
            ("message_type", ctypes.c_ulong),
            ("format", ctypes.c_int),
            ("data", ctypes.c_long * 5),
        ]

    class Event(ctypes.Union):
        pass

    Event._fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    @classmethod
    def close_window(cls, window_id):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        if not display:
            raise JourneyError("cannot open the X display")
        event = cls.Event()
        message = cls.ClientMessage()
        message.type = 33  # ClientMessage
        message.window = window_id
        message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        message.data[1] = 0  # CurrentTime
        event.xclient = message
        x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)


class Journey:
    def __init__(self, program, google):
        self.program = program
        self.google_program = google
        self.work = tempfile.mkdtemp(prefix="glimmora-journey-")
        self.home = os.path.join(self.work, "home")
        self.pictures = os.path.join(self.work, "pictures")
        self.local = os.path.join(self.work, "local")
        self.preferences_path = os.path.join(self.home, ".config", "glimmora", "preferences.json")
        self.credentials_path = os.path.join(self.home, ".local", "share", "glimmora", "credentials.json")
        self.app_log_path = os.path.join(self.work, "glimmora.log")
        self.browser_log_path = os.path.join(self.work, "browser.log")
        self.probe_path = os.path.join(self.work, "probe.sock")
        self.app = None
        self.google = None
        self.probe_socket = None
        self.probe_buffer = b""
        self.window_id = None
        self.step = "start"

    # ---- set-up -----------------------------------------------------------------------------------------

    def prepare(self):
        for folder in (self.home, self.pictures, self.local):
            os.makedirs(folder)
        colours = [(230, 90, 40), (40, 160, 90), (60, 90, 220), (220, 200, 50), (170, 60, 200), (50, 200, 210)]
        for i, name in enumerate(["Naplemente", "Erdő", "Tenger", "Mező"]):
            with open(os.path.join(self.local, f"{name}.png"), "wb") as f:
                f.write(png(480, 320, colours[i]))
        for i, name in enumerate(["Tihany", "Badacsony", "Szigliget", "Keszthely"]):
            with open(os.path.join(self.pictures, f"drive-{name}.png"), "wb") as f:
                f.write(png(480, 320, colours[(i + 2) % len(colours)]))
        for i, name in enumerate(["Nagymama", "Unokák"]):
            with open(os.path.join(self.pictures, f"photos-{name}.png"), "wb") as f:
                f.write(png(480, 320, colours[(i + 4) % len(colours)]))

        # The system browser: headless Chromium with a fresh profile, only for loopback addresses.
        tools = os.path.join(self.work, "bin")
        os.makedirs(tools)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as f:
            f.write(f"""#!/bin/sh
log='{self.browser_log_path}'
case "$1" in
    *state=*) echo "refused, a sign-in state on the command line: $1" >>"$log"; exit 1 ;;
    http://127.0.0.1:*|http://localhost:*|file:///*/glimmora-signin-*.html) ;;
    *) echo "refused: $1" >>"$log"; exit 1 ;;
esac
echo "open: $1" >>"$log"
profile="$(mktemp -d '{self.work}/chromium-XXXXXX')"
exec chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \\
    --disable-component-update --disable-sync --user-data-dir="$profile" --dump-dom "$1" >>"$log" 2>&1
""")
        os.chmod(opener, stat.S_IRWXU)
        self.tools = tools

    def start_google(self):
        self.google = subprocess.Popen(
            [self.google_program, self.home, self.pictures],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=sys.stderr, text=True, bufsize=1)
        line = self.google.stdout.readline()
        if "fake Google server at" not in line:
            raise JourneyError(f"the fake Google server did not start: {line!r}")
        print(line.strip(), flush=True)

    def ask_google(self, command):
        self.google.stdin.write(command + "\n")
        self.google.stdin.flush()
        return self.google.stdout.readline().strip()

    def start_app(self):
        env = dict(os.environ)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        temp = os.path.join(self.work, "tmp")
        os.makedirs(temp)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            # No installation file of the machine's own may win over the fake's.
            "XDG_CONFIG_DIRS": os.path.join(self.work, "etc-xdg"),
            "XDG_RUNTIME_DIR": runtime,
            "TMPDIR": temp,
            "PATH": self.tools + os.pathsep + env.get("PATH", ""),
            "QT_QPA_PLATFORM": "xcb",
            "GLIMMORA_TEST_PROBE": self.probe_path,
        })
        env.pop("QT_QUICK_BACKEND", None)
        self.app_log = open(self.app_log_path, "w")
        self.app = subprocess.Popen([self.program], env=env, stdout=self.app_log, stderr=subprocess.STDOUT,
                                    cwd=self.work)

        def connected():
            if self.app.poll() is not None:
                raise JourneyError(f"glimmora ended at start with status {self.app.returncode}")
            if not os.path.exists(self.probe_path):
                return False
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.probe_path)
            except OSError:
                return False
            self.probe_socket = s
            return True

        wait_for("the test probe of glimmora", connected)
        self.window_id = int(self.probe({"window": True})["winId"])
        wait_for("the slideshow screen", lambda: self.find("slideShowScreen").get("visible"))
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window_id)], check=True, timeout=30)
        wait_for("the window to be active", lambda: self.probe({"window": True}).get("active"))

    # ---- the probe --------------------------------------------------------------------------------------

    def probe(self, request):
        if self.app.poll() is not None:
            raise JourneyError(f"glimmora ended with status {self.app.returncode}")
        self.probe_socket.sendall(json.dumps(request).encode() + b"\n")
        while b"\n" not in self.probe_buffer:
            chunk = self.probe_socket.recv(65536)
            if not chunk:
                raise JourneyError("the test probe closed its socket")
            self.probe_buffer += chunk
        line, self.probe_buffer = self.probe_buffer.split(b"\n", 1)
        return json.loads(line)

    def find(self, name=None, text=None, props=(), reveal=False):
        request = {"props": list(props), "reveal": reveal}
        if name:
            request["name"] = name
        else:
            request["text"] = text
        return self.probe(request)

    def props(self, name, *props):
        return self.find(name, props=props).get("props", {})

    def prop(self, name, prop):
        return self.props(name, prop).get(prop)

    def slideshow(self, prop):
        return self.prop("slideShowState", prop)

    def settings(self, prop):
        return self.prop("settingsState", prop)

    def locate(self, name=None, text=None):
        """Where a control rests, once it is shown, enabled and no longer moving (dialogs open animated)."""
        label = name or repr(text)
        last = {}

        def settled():
            nonlocal last
            now = self.find(name, text, reveal=True)
            ready = now.get("found") and now.get("visible") and now.get("enabled")
            same = ready and (now["x"], now["y"], now["w"], now["h"]) == (last.get("x"), last.get("y"), last.get("w"), last.get("h"))
            last = now
            return now if same else None

        return wait_for(f"{label} to be shown and usable", settled, interval=0.15)

    # ---- input ------------------------------------------------------------------------------------------

    def click(self, name=None, text=None):
        spot = self.locate(name, text)
        subprocess.run(["xdotool", "mousemove", "--sync", str(spot["x"]), str(spot["y"]), "click", "1"],
                       check=True, timeout=30)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=30)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=60)

    def wheel(self, button, times):
        screen = self.locate("slideShowScreen")
        subprocess.run(["xdotool", "mousemove", "--sync", str(screen["x"]), str(screen["y"])], check=True, timeout=30)
        for _ in range(times):
            subprocess.run(["xdotool", "click", str(button)], check=True, timeout=30)

    # ---- the preferences file ---------------------------------------------------------------------------

    def preferences(self):
        if not os.path.exists(self.preferences_path):
            return None
        with open(self.preferences_path, "rb") as f:
            data = f.read()
        try:
            return json.loads(data)
        except ValueError:
            return None  # caught between two writes; the caller waits again

    @staticmethod
    def entries(stored):
        """A stored source list: JSON texts, one per entry."""
        return [json.loads(entry) if isinstance(entry, str) else entry for entry in (stored or [])]

    @staticmethod
    def curation(stored):
        """A stored curation map: a JSON text of an object."""
        if stored is None:
            return {}
        return json.loads(stored) if isinstance(stored, str) else stored

    def wait_preferences(self, what, condition):
        def holds():
            prefs = self.preferences()
            return prefs if prefs is not None and condition(prefs) else None

        try:
            return wait_for(f"the preferences file to show {what}", holds)
        except JourneyError:
            print("preferences file:", self.preferences(), file=sys.stderr)
            raise

    # ---- the steps --------------------------------------------------------------------------------------

    def begin(self, step):
        self.step = step
        print(f"--- {step}", flush=True)

    def open_settings(self):
        self.key("s")
        wait_for("the settings screen", lambda: self.find("settingsScreen").get("visible"))
        self.locate("backButton")

    def close_settings(self):
        self.click("backButton")
        wait_for("the settings screen to close", lambda: not self.find("settingsScreen").get("visible"))
        wait_for("the slideshow to take keys again", lambda: not self.slideshow("settingsOpen"))

    def current_title(self):
        return wait_for("a picture on screen", lambda: self.slideshow("playback.currentTitle"))

    def local_key(self, title):
        return "local:" + os.path.join(self.local, title)

    def run(self):
        self.begin("first start with a fresh home")
        self.prepare()
        self.start_google()
        self.start_app()
        wait_for("the empty slideshow to settle", lambda: not self.slideshow("reload.isLoading"))
        if self.preferences() is not None:
            raise JourneyError("a first start wrote the preferences file")

        self.begin("add a local folder in the settings")
        self.open_settings()
        listed = self.settings("localFolders")  # a fresh home starts with its Pictures folder
        self.click("localPathField")
        self.type_text(self.local)
        wait_for("the typed path", lambda: self.settings("localPath") == self.local)
        self.click(text="Hozzáadás")
        wait_for("the folder in the list", lambda: self.settings("localFolders") == listed + 1)
        if self.preferences() is not None:
            raise JourneyError("adding a folder saved before the settings closed")
        self.close_settings()
        prefs = self.wait_preferences("the local folder",
                                      lambda p: len(self.entries(p.get("local_folders_list"))) == listed + 1)
        folder = self.entries(prefs["local_folders_list"])[-1]
        if folder.get("path", "").rstrip("/") != self.local or folder.get("isNsfw") is not False:
            raise JourneyError(f"stored local folder {folder}")
        if prefs.get("enable_local") is not True:
            raise JourneyError(f"enable_local is {prefs.get('enable_local')}")

        self.begin("pictures change by themselves")
        self.current_title()
        first = self.slideshow("playback.currentIndex")
        wait_for("the next picture", lambda: self.slideshow("playback.currentIndex") != first)

        self.begin("curation keys")
        self.key("space")
        wait_for("the pause", lambda: self.slideshow("playback.isPaused"))
        local_key = self.local_key(self.current_title())
        self.key("l")
        self.wait_preferences("a like", lambda p: self.curation(p.get("image_ratings_map")).get(local_key) == 1)
        self.key("k")
        self.wait_preferences("a strong like", lambda p: self.curation(p.get("image_ratings_map")).get(local_key) == 2)
        self.key("n")
        self.wait_preferences("an NSFW mark",
                              lambda p: self.curation(p.get("image_nsfw_overrides_map")).get(local_key) is True)

        self.begin("arrows")
        index = self.slideshow("playback.currentIndex")
        self.key("Right")
        wait_for("the next picture", lambda: self.slideshow("playback.currentIndex") != index)
        index = self.slideshow("playback.currentIndex")
        self.key("Left")
        wait_for("the picture before", lambda: self.slideshow("playback.currentIndex") != index)
        # The index moves as the fade begins and the title as it ends: the ban below must name the picture
        # it bans.
        wait_for("the fade to end", lambda: self.slideshow("playback.fadeOpacity") == 0)

        self.begin("ban")
        banned_title = self.current_title()
        banned_key = self.local_key(banned_title)
        self.key("b")
        self.wait_preferences("a ban", lambda p: banned_key in self.curation(p.get("banned_images_map")))
        wait_for("the banned picture to go", lambda: self.slideshow("playback.currentTitle") not in ("", banned_title))

        self.begin("safe mode and favourites")
        for key, name in (("p", "safe_mode_only"), ("f", "favorites_only")):
            start = self.preferences()[name]
            self.key(key)
            self.wait_preferences(f"{name} switched", lambda p: p.get(name) is (not start))
            self.key(key)
            self.wait_preferences(f"{name} switched back", lambda p: p.get(name) is start)

        self.begin("controls and the mouse wheel")
        shown = self.slideshow("showControls")
        self.key("h")
        wait_for("the controls to toggle", lambda: self.slideshow("showControls") != shown)
        self.key("h")
        wait_for("the controls to toggle back", lambda: self.slideshow("showControls") == shown)
        before = self.preferences()
        self.wheel(4, 3)
        wait_for("a zoom in", lambda: self.slideshow("viewer.zoomPercent") > 100)
        self.wheel(5, 3)
        wait_for("the zoom back", lambda: self.slideshow("viewer.zoomPercent") == 100)
        self.key("space")
        wait_for("playback again", lambda: not self.slideshow("playback.isPaused"))
        if self.preferences() != before:
            raise JourneyError("viewing keys changed the preferences file")

        self.begin("unban in the settings")
        self.open_settings()
        wait_for("the ban list", lambda: self.settings("bans") == 1)
        self.click(text="Feloldás")
        wait_for("the ban to go", lambda: self.settings("bans") == 0)
        self.close_settings()
        self.wait_preferences("no bans", lambda p: self.curation(p.get("banned_images_map")) == {})

        self.begin("sign in through the browser")
        self.open_settings()
        before = self.preferences()
        self.click(text="Bejelentkezés")
        wait_for("the sign-in", lambda: self.settings("isSignedIn"))
        if not os.path.exists(self.credentials_path):
            raise JourneyError("no credential file after the sign-in")
        mode = stat.S_IMODE(os.stat(self.credentials_path).st_mode)
        if mode & 0o077:
            raise JourneyError(f"the credential file is readable by others ({oct(mode)})")
        if self.preferences() != before:
            raise JourneyError("the sign-in changed the preferences file")

        self.begin("pick two Drive folders")
        self.click(text="Mappák kezelése")
        self.click(text="Utazások")
        self.click(text="Balaton 2024")
        wait_for("two folders ticked", lambda: self.prop("countText", "text") == "2 mappa bejelölve")
        self.click(text="Kész (Mappák mentése)")
        wait_for("the folders on the settings screen", lambda: self.settings("driveFolders") == 2)

        self.begin("the picker and the settings page by keyboard")
        self.click(text="Mappák kezelése")
        wait_for("the picker", lambda: self.prop("countText", "text") == "2 mappa bejelölve")
        wait_for("the root's folders", lambda: self.find(text="Munka").get("visible"))
        wait_for("the picker's list to have the keys", lambda: self.prop("folderBody", "activeFocus"))
        # The list has the keys: Space on the one folder not yet ticked, found row by row from the top.
        self.key("Home")
        for _ in range(3):
            self.key("space")
            wait_for("Space to tick or untick a row", lambda: self.prop("countText", "text") != "2 mappa bejelölve")
            if self.prop("countText", "text") == "3 mappa bejelölve":
                break
            self.key("space")
            wait_for("the row ticked again", lambda: self.prop("countText", "text") == "2 mappa bejelölve")
            self.key("Down")
        wait_for("a third folder ticked", lambda: self.prop("countText", "text") == "3 mappa bejelölve")
        self.key("space")
        wait_for("the third folder unticked", lambda: self.prop("countText", "text") == "2 mappa bejelölve")
        self.key("Escape")
        wait_for("the picker to close", lambda: not self.find("countText").get("visible"))
        if self.settings("driveFolders") != 2:
            raise JourneyError("closing the picker with Escape changed the Drive folders")
        self.key("Escape")
        wait_for("the settings screen to close", lambda: not self.find("settingsScreen").get("visible"))
        wait_for("the slideshow to take keys again", lambda: not self.slideshow("settingsOpen"))
        paused = self.slideshow("playback.isPaused")
        self.key("space")
        wait_for("Space to reach the slideshow", lambda: self.slideshow("playback.isPaused") != paused)
        self.key("space")
        wait_for("Space to reach the slideshow again", lambda: self.slideshow("playback.isPaused") == paused)
        self.open_settings()

        self.begin("import a Photos group")
        self.click(text="+ Új fotó-csoport hozzáadása")
        # The button shows a tick once the session reports the picks made in the browser.
        wait_for("the picking to finish in the browser",
                 lambda: self.find("instructionsDone").get("visible") and self.prop("instructionsDone", "icon.source"))
        self.click("instructionsDone")
        wait_for("the naming dialog", lambda: self.prop("namingDialog", "visible"))
        self.click("namingAdd")
        wait_for("the group on the settings screen", lambda: self.settings("photosGroups") == 1)
        prefs = self.wait_preferences("the Photos group", lambda p: len(self.entries(p.get("photos_groups_list"))) == 1)
        group = self.entries(prefs["photos_groups_list"])[0]
        if not group.get("sessionId") or group.get("isNsfw") is not False:
            raise JourneyError(f"stored Photos group {group}")

        self.begin("close the settings with the cloud sources")
        self.close_settings()
        prefs = self.wait_preferences("the Drive folders",
                                      lambda p: len(self.entries(p.get("selected_drive_folders"))) == 2)
        names = sorted(entry.get("name") for entry in self.entries(prefs["selected_drive_folders"]))
        if names != ["Balaton 2024", "Utazások"] or prefs.get("enable_drive") is not True:
            raise JourneyError(f"stored Drive folders {names}, enable_drive {prefs.get('enable_drive')}")
        cloud = {"Tihany.png", "Badacsony.png", "Szigliget.png", "Keszthely.png", "Nagymama.png", "Unokák.png"}

        def cloud_picture():
            if self.slideshow("playback.currentTitle") in cloud:
                return True
            self.key("Right")
            return False

        wait_for("a cloud picture on screen", cloud_picture, interval=1.0)

        self.begin("back up to Drive")
        self.open_settings()
        self.click(text="Mentés Google Drive-ra")
        wait_for("the backup", lambda: self.ask_google("file glimmora_backup.json") != "none"
                 and not self.settings("isBackingUp"))
        backup = json.loads(self.ask_google("file glimmora_backup.json"))
        self.close_settings()
        saved = self.wait_preferences("the settings after the backup", lambda p: True)
        if self.local not in json.dumps(backup, ensure_ascii=False):
            raise JourneyError("the backup does not hold the local folder")

        self.begin("change something, then restore")
        self.key("space")
        wait_for("the pause", lambda: self.slideshow("playback.isPaused"))
        liked = set(self.curation(saved.get("image_ratings_map")))

        def new_like(p):
            return p is not None and set(self.curation(p.get("image_ratings_map"))) - liked

        # The picture on screen may be one liked before the backup: move on to one without a rating.
        for _ in range(20):
            if self.slideshow("curation.currentRating") == 0:
                break
            index = self.slideshow("playback.currentIndex")
            self.key("Right")
            wait_for("the next picture", lambda: self.slideshow("playback.currentIndex") != index)
        self.key("l")
        self.wait_preferences("a new like", new_like)
        self.key("space")
        self.open_settings()
        self.click(text="Visszatöltés Drive-ról")
        self.click(name="restoreQuestionConfirm")
        prefs = self.wait_preferences("the restored likes", lambda p: not new_like(p))
        wait_for("the restore to finish", lambda: not self.settings("isRestoring"))
        for key in ("local_folders_list", "selected_drive_folders", "photos_groups_list", "image_ratings_map",
                    "banned_images_map", "image_nsfw_overrides_map", "safe_mode_only", "favorites_only"):
            if self.normalised(prefs.get(key)) != self.normalised(saved.get(key)):
                raise JourneyError(f"{key} after the restore: {prefs.get(key)!r}, backed up: {saved.get(key)!r}")
        self.close_settings()
        self.wait_preferences("the restored settings kept on close", lambda p: not new_like(p))

        self.begin("nothing is written at exit")
        before = open(self.preferences_path, "rb").read()
        modified = os.stat(self.preferences_path).st_mtime_ns
        XDisplay.close_window(self.window_id)
        try:
            status = self.app.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise JourneyError("glimmora did not end after its window was closed")
        if status != 0:
            raise JourneyError(f"glimmora ended with status {status}")
        if open(self.preferences_path, "rb").read() != before or os.stat(self.preferences_path).st_mtime_ns != modified:
            raise JourneyError("the preferences file was written at exit")

        self.begin("every request to Google kept to the wire formats")
        report = self.ask_google("wire")
        if report != "wire: ok":
            raise JourneyError(report)

    def normalised(self, value):
        """A stored list or map with its JSON texts read, so that key order inside a text does not matter."""
        if isinstance(value, str):
            try:
                return self.normalised(json.loads(value))
            except ValueError:
                return value
        if isinstance(value, list):
            return [self.normalised(v) for v in value]
        if isinstance(value, dict):
            return {k: self.normalised(v) for k, v in value.items()}
        return value

    def finish(self):
        if self.probe_socket:
            self.probe_socket.close()
        for process in (self.app, self.google):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.google and self.google.stdin:
            self.google.stdin.close()

    def dump_logs(self):
        for title, path in (("glimmora", self.app_log_path), ("browser", self.browser_log_path)):
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text = f.read()
                print(f"----- {title} log (last 8000 characters)\n{text[-8000:]}", file=sys.stderr)


def main():
    if len(sys.argv) != 3:
        print("usage: journey.py GLIMMORA JOURNEY_GOOGLE", file=sys.stderr)
        return 2
    journey = Journey(sys.argv[1], sys.argv[2])
    failed = False
    try:
        journey.run()
        print("journey complete", flush=True)
    except (JourneyError, subprocess.SubprocessError, OSError) as error:
        failed = True
        print(f"FAIL in step '{journey.step}': {error}", file=sys.stderr, flush=True)
    finally:
        journey.finish()
        if failed:
            journey.dump_logs()
        else:
            journey.dump_logs() if os.environ.get("JOURNEY_VERBOSE") else None
        shutil.rmtree(journey.work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
