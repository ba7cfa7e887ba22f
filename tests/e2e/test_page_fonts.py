"""The page's font stack names fonts that are installed and cover the letters that names in
public playlists use, so that none of them shows as an empty box."""

import re
import subprocess
import unittest

import harness

THEME = harness.ROOT / "webui" / "shell" / "theme.css"

# Texts as they appear in channel and group names.
SAMPLES = {
    "enclosed letters": "ⒼⓈⓉⓋ",
    "Chinese": "中文频道",
    "Japanese": "日本のニュース",
    "Korean": "한국 방송",
    "emoji": "📺⚽",
}


def body_font_stack():
    body = re.search(r"\bbody\s*\{([^}]*)\}", THEME.read_text())
    families = re.search(r"font-family:\s*([^;]*);", body.group(1)).group(1)
    return [f.strip().strip('"') for f in families.split(",")]


def covers(family, text):
    charset = " ".join(f"{ord(c):x}" for c in text if not c.isspace())
    found = subprocess.run(["fc-list", f":family={family}:charset={charset}", "family"],
                           capture_output=True, text=True, check=True).stdout
    return bool(found.strip())


class PageFontsTest(unittest.TestCase):
    def test_a_named_installed_font_covers_each_script(self):
        stack = body_font_stack()
        for script, text in SAMPLES.items():
            with self.subTest(script=script):
                self.assertTrue(any(covers(family, text) for family in stack), (text, stack))


if __name__ == "__main__":
    unittest.main()
