"""The native live player in the running program: libmpv plays a local stream into the video
surface above the page, and the page follows it through the commands and events."""

import itertools
import os
import subprocess
import time
import unittest

import harness
import journey

EVENTS = (
    "window.__liveEvents = [];"
    "for (const name of ['native-live://telemetry', 'native-live://controls'])"
    "  window.__ORVANE__.event.listen(name, payload => window.__liveEvents.push([name, payload]));"
)


def grab_pixel(display, x, y):
    """The colour of one pixel of the X screen, as (r, g, b)."""
    out = subprocess.run(
        ["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1920x1080", "-i",
         display.name, "-frames:v", "1", "-vf", f"crop=1:1:{x}:{y}", "-f", "rawvideo",
         "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return tuple(out[:3])


def red(colour):
    return colour[0] > 180 and colour[1] < 80 and colour[2] < 80


def pointer(*args):
    """A real pointer action on the X screen, as a mouse user makes it."""
    subprocess.run(["xdotool", *args], check=True, env={"DISPLAY": harness.DISPLAY.name})


# The full-screen controls sit at the bottom of the screen, above the red picture.
controls_shown = lambda: not red(grab_pixel(harness.DISPLAY, 80, 1020))


def hide_and_bring_back(test, bring_back):
    """Waits until the full-screen controls have hidden themselves, does `bring_back` (xdotool
    arguments) and checks that they are on the screen again."""
    # A move over the picture shows them once the overlay page follows its state; it loads on
    # its own and, on a loaded machine, after the picture shows. Until then controls missing
    # from the screen are not yet there rather than hidden, and a click, which hides shown
    # controls, could land just as they appear.
    places = itertools.cycle((("960", "300"), ("990", "330")))

    def moved_and_shown():
        pointer("mousemove", *next(places))
        return controls_shown()
    test.assertTrue(harness.wait_for(moved_and_shown, timeout=20))
    # They hide themselves after a few seconds without input.
    test.assertTrue(harness.wait_for(lambda: not controls_shown(), timeout=15))
    pointer(*bring_back)
    test.assertTrue(harness.wait_for(controls_shown, timeout=10))


class NativeLiveTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.media = cls.temporary_folder("orvane-e2e-live-")
        clip = cls.media / "clip.ts"
        # A plain red picture, so that the surface is told from the page by its colour.
        subprocess.run(
            ["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
             "color=c=red:size=320x180:rate=25", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000", "-t", "30", "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts", str(clip)],
            check=True)
        cls.server = cls.keep(harness.StaticServer({"/live/clip.ts": (clip.read_bytes(), "video/mp2t")}))
        cls.window_manager = cls.keep(harness.WindowManager(harness.DISPLAY))
        cls.program = cls.start_program()
        cls.program.execute(EVENTS)

    def events(self):
        return self.program.execute("return window.__liveEvents")

    def steps(self, attempt):
        return [e["event"] for name, e in self.events()
                if name == "native-live://telemetry" and e.get("attemptId") == attempt]

    def request(self, **fields):
        return {"url": self.server.origin + "/live/clip.ts", "title": "Red", "channelId": "c1",
                "playlistId": "p1", **fields}

    def test_a_click_and_a_mouse_movement_bring_the_hidden_controls_back(self):
        p = self.program
        size = p.invoke("plugin:window|inner_size")["ok"]
        request = self.request(mode="fullscreen", channelName="Red channel", programTitle="News")
        attempt = p.invoke("native_play_live", {"request": request})["ok"]["attemptId"]
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, 960, 300)), timeout=20))
        for bring_back in (("click", "1"), ("mousemove_relative", "--", "40", "25"),
                           # A mouse moves to where it clicks: the move shows them, the click keeps them.
                           ("mousemove", "700", "600", "click", "1")):
            with self.subTest(bring_back=bring_back[0]):
                hide_and_bring_back(self, bring_back)
        self.assertEqual(p.invoke("native_stop_live"), {"ok": None})
        self.assertTrue(harness.wait_for(lambda: self.steps(attempt)[-1:] == ["closed"], timeout=5))
        self.assertTrue(harness.wait_for(lambda: p.invoke("plugin:window|inner_size")["ok"] == size))

    def test_plays_previews_switches_and_stops(self):
        p = self.program
        # Stop before any play starts the worker and answers null, emitting nothing.
        self.assertEqual(p.invoke("native_stop_live"), {"ok": None})
        self.assertEqual(p.invoke("native_take_live_action"), {"ok": None})
        self.assertEqual(p.invoke("native_play_live", {"request": self.request(url="ftp://h/a.ts")}),
                         {"error": "Live URL is not allowed"})
        self.assertEqual(p.invoke("native_play_live", {"request": self.request(mode="preview")}),
                         {"error": "Windows native preview requires surface bounds"})
        self.assertEqual(p.invoke("native_select_live_audio_track", {"attemptId": "x"}),
                         {"error": "invalid args `trackId` for command `native_select_live_audio_track`: "
                                   "command native_select_live_audio_track missing required key trackId"})

        size = p.invoke("plugin:window|inner_size")["ok"]
        bounds = {"x": 100, "y": 100, "width": 320, "height": 180,
                  "viewportWidth": size["width"], "viewportHeight": size["height"]}
        answer = p.invoke("native_play_live", {"request": self.request(mode="preview", bounds=bounds)})
        attempt = answer["ok"]["attemptId"]
        self.assertEqual(answer, {"ok": {"ok": True, "attemptId": attempt}})
        self.assertTrue(harness.wait_for(lambda: "first-frame" in self.steps(attempt), timeout=20),
                        self.events())
        self.assertEqual(self.steps(attempt)[:6], ["worker-received", "window-ready", "runtime-ready",
                                                   "media-ready", "play-accepted", "started"])

        # The picture shows in the preview rectangle of the window, and nowhere else.
        origin = p.invoke("plugin:window|inner_position")["ok"]
        inside = (origin["x"] + 260, origin["y"] + 190)
        outside = (origin["x"] + 600, origin["y"] + 500)
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, *inside)), timeout=10))
        self.assertFalse(red(grab_pixel(harness.DISPLAY, *outside)))

        # The same stream full screen keeps the attempt and emits nothing new of its start.
        answer = p.invoke("native_update_live", {"request": self.request(mode="fullscreen")})
        self.assertEqual(answer, {"ok": {"ok": True, "attemptId": attempt}})
        self.assertEqual(self.steps(attempt).count("worker-received"), 1)
        # Full screen the video fills the window, and the overlay page above it lets it through.
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, *outside)), timeout=10))
        # The window covers the whole screen, beyond the size it had.
        self.assertTrue(harness.wait_for(
            lambda: p.invoke("plugin:window|inner_size")["ok"] == {"width": 1920, "height": 1080}))
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, 1915, 1075)), timeout=10))

        controls = [e for name, e in self.events() if name == "native-live://controls"]
        self.assertTrue(controls)
        self.assertEqual(controls[-1]["attemptId"], attempt)
        self.assertEqual([t["id"] for t in controls[-1]["audioTracks"]], ["audio:1"])
        self.assertEqual(p.invoke("native_select_live_audio_track",
                                  {"attemptId": "windows-attempt-0", "trackId": "audio:1"}), {"ok": False})
        self.assertEqual(p.invoke("native_select_live_text_track", {"attemptId": attempt, "trackId": None}),
                         {"ok": True})

        self.assertEqual(p.invoke("native_stop_live"), {"ok": None})
        self.assertTrue(harness.wait_for(lambda: self.steps(attempt)[-1:] == ["closed"], timeout=5))
        self.assertTrue(harness.wait_for(lambda: not red(grab_pixel(harness.DISPLAY, *inside)), timeout=5))
        # Closing gives the window back its own size.
        self.assertTrue(harness.wait_for(lambda: p.invoke("plugin:window|inner_size")["ok"] == size))
        self.assertFalse(red(grab_pixel(harness.DISPLAY, 1915, 1075)))

        # Another channel is a new attempt.
        answer = p.invoke("native_play_live", {"request": self.request(channelId="c2")})
        self.assertNotEqual(answer["ok"]["attemptId"], attempt)
        self.assertEqual(p.invoke("native_stop_live"), {"ok": None})


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a network namespace")
class LivePageTest(harness.ProgramTestCase):
    """The TV page as a mouse user meets it: a channel's preview, a click on it to full screen,
    and the controls brought back by a click once they have hidden themselves."""

    @classmethod
    def start_class(cls):
        cls.window_manager = cls.keep(harness.WindowManager(harness.DISPLAY))
        cls.app = cls.keep(journey.SignedInProgram("live@example.com", live=True))
        cls.program = cls.app.program

    def screen_centre(self, element):
        """The screen point at the middle of a page element."""
        box = self.program.execute("const r = arguments[0].getBoundingClientRect();"
                                   " return {x: r.x + r.width / 2, y: r.y + r.height / 2}",
                                   {harness.ELEMENT_KEY: element})
        origin = self.program.invoke("plugin:window|inner_position")["ok"]
        return str(int(origin["x"] + box["x"])), str(int(origin["y"] + box["y"]))

    def test_a_click_on_the_full_screen_picture_brings_the_hidden_controls_back(self):
        app = self.app
        # The TV page opens on the source's channels; choosing one in the guide previews it, and
        # the preview shows the picture in its place on the screen.
        app.press(journey.xpath("*", "Red Channel", within="epg-scroll-container"), timeout=40)
        preview = self.screen_centre(app.wait_for_element("[data-testid=live-channel-player-shell]"))
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, *preview)), timeout=30))
        # A click on the picture opens the full-screen player: the picture covers the whole
        # screen, the window filling the monitor.
        pointer("mousemove", *preview)
        pointer("click", "1")
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, 960, 300)), timeout=20))
        self.assertTrue(harness.wait_for(lambda: red(grab_pixel(harness.DISPLAY, 1915, 1075)), timeout=10))
        hide_and_bring_back(self, ("click", "1"))


if __name__ == "__main__":
    unittest.main()
