"""Films as a user meets them: a film chosen on the films page plays in the page's player."""

import unittest

import harness
import journey


class FilmsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = journey.SignedInProgram("films@example.com")
        cls.program = cls.app.program

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_play_starts_the_film_and_time_advances(self):
        p, app = self.program, self.app
        app.go_to("movies")
        app.press("xpath://nav[@aria-label='Movie categories']//button[contains(., 'Films')]")
        app.press("[data-testid=movies-page] button[aria-label='Test Pattern']", timeout=30)
        app.press(journey.xpath("button", "Play"), timeout=30)
        app.wait_for_element("[data-testid=movie-player] video")
        state = "const v = document.querySelector('[data-testid=movie-player] video');" \
                "return v && {time: v.currentTime, paused: v.paused, duration: v.duration};"
        playing = harness.wait_for(lambda: (lambda s: s if s and s["time"] > 2 else None)(p.execute(state)),
                                   timeout=40)
        self.assertTrue(playing, p.execute(state))
        self.assertFalse(playing["paused"])
        self.assertAlmostEqual(playing["duration"], 60, delta=1)


if __name__ == "__main__":
    unittest.main()
