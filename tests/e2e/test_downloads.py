"""Downloads as a user meets them: a film downloaded from the films page plays from the disk in the
page's player, and seeks."""

import unittest

import harness
import journey


class DownloadsTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.app = cls.keep(journey.SignedInProgram("downloads@example.com"))
        cls.program = cls.app.program

    def video(self):
        return self.program.execute(
            "const v = document.querySelector('[data-testid=movie-player] video');"
            "return v && {time: v.currentTime, paused: v.paused, src: v.currentSrc,"
            " error: v.error && v.error.code};")

    def wait_for_time(self, at_least):
        return harness.wait_for(lambda: (lambda s: s if s and s["time"] > at_least else None)(self.video()),
                                timeout=40)

    def test_a_finished_download_plays_from_the_disk_and_seeks(self):
        app = self.app
        app.go_to("movies")
        app.press("xpath://nav[@aria-label='Movie categories']//button[contains(., 'Films')]")
        app.press("[data-testid=movies-page] button[aria-label='Test Pattern']", timeout=30)
        app.press(journey.xpath("button", "Download"), timeout=30)
        app.wait_for_element(journey.xpath("button", "Delete download"), timeout=60)
        film_path = f"/movie/{journey.USER}/{journey.SECRET}/7.mp4"
        fetched = sum(1 for method, path, _ in app.requests if method == "GET" and path == film_path)

        app.press(journey.xpath("button", "Play"), timeout=30)
        app.wait_for_element("[data-testid=movie-player] video")
        playing = self.wait_for_time(1)
        self.assertTrue(playing, self.video())
        self.assertRegex(playing["src"], r"^http://127\.0\.0\.1:\d+/download/[0-9a-f-]{36}/stream\.mp4$")

        self.program.execute("document.querySelector('[data-testid=movie-player] video').currentTime = 40;")
        sought = self.wait_for_time(40.5)
        self.assertTrue(sought, self.video())
        self.assertFalse(sought["paused"])
        self.assertIsNone(sought["error"])
        # Played and sought from the disk alone: the server saw no further request for the film.
        self.assertEqual(sum(1 for method, path, _ in app.requests if method == "GET" and path == film_path),
                         fetched)


if __name__ == "__main__":
    unittest.main()
