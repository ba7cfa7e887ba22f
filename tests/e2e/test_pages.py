"""The pages as a user meets them: films chosen on the films page play in the page's player, the
search page downloads them with the program's downloads, and keys typed into a field stay there."""

import unittest

import harness
import journey

ESCAPE, BACKSPACE = "\ue00c", "\ue003"


class PagesTest(harness.ProgramTestCase):
    @classmethod
    def start_class(cls):
        cls.app = cls.keep(journey.SignedInProgram("films@example.com"))
        cls.program = cls.app.program

    def test_play_starts_the_film_and_time_advances(self):
        p, app = self.program, self.app
        self.open_film("Test Pattern")
        app.press(journey.xpath("button", "Play"), timeout=30)
        app.wait_for_element("[data-testid=movie-player] video")
        state = "const v = document.querySelector('[data-testid=movie-player] video');" \
                "return v && {time: v.currentTime, paused: v.paused, duration: v.duration};"
        playing = harness.wait_for(lambda: (lambda s: s if s and s["time"] > 2 else None)(p.execute(state)),
                                   timeout=40)
        self.assertTrue(playing, p.execute(state))
        self.assertFalse(playing["paused"])
        self.assertAlmostEqual(playing["duration"], 60, delta=1)
        # Escape hides the controls where they show, and then leaves the player.
        detail = journey.xpath("button", "Play", within="movies-page")
        for _ in range(2):
            p.press_key(ESCAPE)
            if harness.wait_for(lambda: p.find_all(detail), timeout=3):
                break
        app.wait_for_element(detail)

    def test_a_film_gone_from_the_server_says_so(self):
        app = self.app
        self.open_film("Vanished Film")
        app.press(journey.xpath("button", "Play"), timeout=30)
        app.wait_for_element(journey.xpath("p", "The provider's server does not have this video (HTTP 404 Not Found)."),
                             timeout=40)
        app.press(journey.xpath("button", "Back to details"))

    def test_search_downloads_into_the_downloads_folder_and_stays_in_the_app(self):
        p, app = self.program, self.app
        app.go_to("search")
        p.type_into(app.wait_for_element("[data-testid=search-input]"), "pattern")
        app.press("[data-testid=search-button]")
        app.press("xpath://button[contains(., 'Test Pattern')]", timeout=30)
        # Choosing a film opens its detail view over the search page; its back leads to the preview.
        app.press(journey.xpath("button", "← Back", within="movies-page"), timeout=30)
        app.press(journey.xpath("button", "Download", within="search-control-panel"), timeout=30)
        downloads = p.data / "downloads"
        finished = harness.wait_for(lambda: [f for f in downloads.glob("*") if f.suffix == ".mp4"
                                             and f.stat().st_size == app.film.stat().st_size], timeout=30)
        self.assertTrue(finished, list(downloads.glob("*")) if downloads.exists() else "no downloads folder")
        self.assertEqual(finished[0].read_bytes(), app.film.read_bytes())
        self.assertTrue(p.execute("return location.href").startswith(app.page_origin))
        records = p.invoke("list_downloads")["ok"]
        self.assertEqual([(r["title"], r["state"]) for r in records], [("Test Pattern", "ready")], records)

    def test_backspace_in_a_field_deletes_a_character_and_leaves_the_sidebar_open(self):
        p, app = self.program, self.app
        app.go_to("search")
        if not p.find_all("nav[aria-label=Main]"):
            app.press("button[aria-label='Open menu']")
        field = app.wait_for_element("[data-testid=search-input]")
        p.type_into(field, "patx" + BACKSPACE)
        self.assertEqual(p.execute("return document.querySelector('[data-testid=search-input]').value"), "pat")
        self.assertTrue(p.find_all("nav[aria-label=Main]"))

    def open_film(self, title):
        app = self.app
        app.go_to("movies")
        back = journey.xpath("button", "← Back", within="movies-page")
        if self.program.find_all(back):
            app.press(back)
        app.press("xpath://nav[@aria-label='Movie categories']//button[contains(., 'Films')]")
        app.press(f"[data-testid=movies-page] button[aria-label='{title}']", timeout=30)


if __name__ == "__main__":
    unittest.main()
