"""The whole job with the real program, driven only as a person or a screen
reader would: controls are found by role and accessible name on the
accessibility bus and pressed, clicked or typed into.

Run by run_journey.sh inside Xvfb and a D-Bus session of its own:
    journey.py SOURCE_DIR BIN_DIR SCRATCH
"""
import json
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi  # noqa: E402

SOURCE, BIN, SCRATCH = sys.argv[1:4]
PHONES = os.path.join(SCRATCH, "phones")
TOOLS = os.path.join(PHONES, "bin")


def strings(lang):
    with open(os.path.join(SOURCE, "assets", "translations", f"{lang}.json"), encoding="utf-8") as f:
        return json.load(f)


FA, EN = strings("fa"), strings("en")


def sim(*args):
    return subprocess.run([os.path.join(BIN, "phone-sim"), *args], check=True, capture_output=True,
                          text=True, timeout=120).stdout.strip()


def make_phone():
    udid = sim("make", PHONES, "--folders", "2", "--photos", "160", "--heic", "20", "--videos", "16",
               "--live", "20", "--hidden", "5", "--favorite", "10", "--trashed", "3", "--albums", "3",
               "--thumbs", "0.5")
    sim("tools", TOOLS)
    return udid


def dcim(udid):
    return os.path.join(PHONES, udid, "media", "DCIM")


def phone_files(udid):
    found = set()
    for folder, _, files in os.walk(dcim(udid)):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), dcim(udid)))
    return found


class Program:
    """The real program with a home of its own: no saved settings."""

    def __init__(self, udid):
        self.env = dict(os.environ)
        for name in ("config", "data", "cache", "home", "run"):
            os.makedirs(os.path.join(SCRATCH, name), exist_ok=True)
        os.chmod(os.path.join(SCRATCH, "run"), 0o700)
        self.env.update({
            "PATH": TOOLS + ":/usr/bin:/bin",
            "PHONE_SIM_DIR": PHONES,
            "CORVANE_SIM_CAMERA_DIR": f"{udid}={dcim(udid)}",
            "XDG_CONFIG_HOME": os.path.join(SCRATCH, "config"),
            "XDG_DATA_HOME": os.path.join(SCRATCH, "data"),
            "XDG_CACHE_HOME": os.path.join(SCRATCH, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(SCRATCH, "run"),
            "HOME": os.path.join(SCRATCH, "home"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
        })
        self.process = None

    def start(self):
        log = open(os.path.join(SCRATCH, "program.log"), "a")
        self.process = subprocess.Popen([os.path.join(BIN, "corvane")], env=self.env, stdout=log, stderr=log)
        return atspi.application("Corvane", timeout=60)

    def quit(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)


def step(title):
    print(f"journey: {title}", flush=True)


def save_failure():
    """The screen and the accessibility tree, kept beside the program's log."""
    subprocess.run(["import", "-window", "root", os.path.join(SCRATCH, "failure.png")], timeout=30)
    try:
        with open(os.path.join(SCRATCH, "failure-tree.txt"), "w") as out:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None:
                    atspi.dump(app, out)
    except Exception as error:  # the tree is a help, never the failure
        print(f"journey: no accessibility tree: {error}")


def journey():
    udid = make_phone()
    before = phone_files(udid)
    captured = {path: os.stat(os.path.join(dcim(udid), path)).st_mtime for path in before}
    program = Program(udid)
    app = program.start()
    try:
        step("opens in Persian on the connect screen and opens the library")
        atspi.press(atspi.wait_for(app, "push button", FA["connect.open_library"], timeout=90))
        atspi.click(atspi.wait_for(app, "push button", FA["nav.photos"]))
        atspi.wait_for(app, "text", FA["gallery.search_hint"], timeout=60)

        step("the gallery shows the camera roll with month headers, the hidden section and a search")
        where = {os.path.basename(path): path for path in before}
        atspi.wait_until(lambda: any(n.name in where for n in atspi.find_all(app, "push button")), timeout=60,
                         what="tiles of the phone's files")
        shown = [n.name for n in atspi.find_all(app, "push button") if n.name in where]
        headers = [n.name for n in atspi.find_all(app, "label") if "مورد" in n.name]
        assert headers, "no month header on screen"
        atspi.wait_for(app, "push button", FA["nav.hidden"])

        def pair_of(name):
            return os.path.splitext(where[name])[0] + ".MOV"

        live = next(n for n in shown if n.endswith(".JPG") and pair_of(n) in before)
        others = [n for n in shown if n != live and n.endswith(".JPG") and pair_of(n) not in before][:2]
        search = atspi.wait_for(app, "text", FA["gallery.search_hint"])
        atspi.type_into(search, os.path.splitext(live)[0])
        atspi.wait_gone(app, "push button", others[0])
        atspi.wait_for(app, "push button", live)
        atspi.type_into(search, "")
        atspi.wait_for(app, "push button", others[0])

        step("three items, one a live photo, are selected and sent with delete-after")
        chosen = [live] + others
        sent = {where[n] for n in chosen} | {pair_of(live)}
        for name in chosen:
            atspi.click(atspi.wait_for(app, "push button", name), ctrl=True)
        send = FA["gallery.transfer_selected"].replace("{count}", "۳")
        atspi.press(atspi.wait_for(app, "push button", send))
        dialog = atspi.wait_for(app, "dialog", FA["transfer.confirm_title"].replace("{count}", "۳"))
        delete_after = atspi.wait_for(dialog, "check box", FA["transfer.delete_after"])
        atspi.press(delete_after)
        atspi.wait_until(lambda: delete_after.getState().contains(pyatspi.STATE_CHECKED))
        time.sleep(1)  # the warning under the switch moves the buttons down
        atspi.click(atspi.wait_for(dialog, "push button", FA["transfer.start"]))

        step("the mini bar shows the job, the transfers screen ends completed")
        atspi.wait_for(app, "status bar", timeout=30)
        atspi.click(atspi.wait_for(app, "push button", FA["nav.transfers"]))
        atspi.wait_for(app, None, contains=FA["transfer.completed"], timeout=120)
        destination = os.path.join(SCRATCH, "home", "Downloads", "Corvane", "DCIM")
        arrived = {os.path.relpath(os.path.join(folder, name), destination)
                   for folder, _, names in os.walk(destination) for name in names}
        assert arrived == sent, f"the destination holds {sorted(arrived)}"
        for path in sent:
            copied = os.stat(os.path.join(destination, path)).st_mtime
            assert abs(copied - captured[path]) < 2, f"{path}: modified {copied}, captured {captured[path]}"
        atspi.wait_until(lambda: phone_files(udid) == before - sent, timeout=60,
                         what="the phone holding all but the sent files")

        step("the albums screen shows the user albums, one opens with its items")
        atspi.click(atspi.wait_for(app, "push button", FA["nav.albums"]))
        album = atspi.wait_for(app, "push button", "Album 2", timeout=30)
        atspi.click(album)
        atspi.wait_until(lambda: any(n.name.startswith("IMG_") for n in atspi.find_all(app, "push button")),
                         what="the album's items")

        step("settings: English, left to right, kept after a restart")
        atspi.click(atspi.wait_for(app, "push button", FA["nav.settings"]))
        atspi.click(atspi.wait_for(app, "radio button", EN["settings.language_en"]))
        photos = atspi.wait_for(app, "push button", EN["nav.photos"], timeout=30)
        assert not atspi.find_all(app, "push button", FA["nav.photos"]), "a Persian text stayed"
        assert atspi.centre(photos)[0] < 640, "the side bar did not move to the left"
        program.quit()
        app = program.start()
        atspi.wait_for(app, "push button", EN["nav.photos"], timeout=60)
    except Exception:
        save_failure()
        raise
    finally:
        program.quit()


if __name__ == "__main__":
    journey()
