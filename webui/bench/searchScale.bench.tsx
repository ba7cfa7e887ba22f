// The global search at catalogue scale: 70,000 films, 30,000 series, 5,000 channels and 200,000
// guide programmes, searched through the page as a user does (type, press Search, wait for the
// results). Prints, beside each goal: submit to results, the longest task the page ran meanwhile,
// one keystroke with the results on screen, and how many result buttons the page holds.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, it } from "vitest";
import { writeCachedFile, type Playlist } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import type { Programme } from "../sources/xmltv.ts";
import { SearchPage } from "../vod/SearchPage.tsx";

const FILMS = 70_000;
const SERIES = 30_000;
const CHANNELS = 5_000;
const PROGRAMMES = 200_000;
const QUERIES = ["news", "a", "qqqqzz"];

const WORDS = "news weather sport film drama comedy series live world local music quiz talk night late classic final story".split(" ");
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const title = (words: number) => Array.from({ length: words }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");

const source: Playlist = { id: "bench", name: "Bench", url: "http://127.0.0.1:9/list", type: "xstream", enabled: true };
const channels = Array.from({ length: CHANNELS }, (_, i) => ({ stream_id: i + 1, name: `${title(2)} ${i}`, epg_channel_id: `ch${i}.tv`, category_id: String(i % 40) }));
const start = Date.UTC(2026, 0, 1) / 1000;
const programmes: Programme[] = Array.from({ length: PROGRAMMES }, (_, i) => ({
  channel_id: `ch${i % CHANNELS}.tv`,
  start: start + Math.floor(i / CHANNELS) * 1800,
  stop: start + (Math.floor(i / CHANNELS) + 1) * 1800,
  title: title(3),
}));

beforeAll(async () => {
  const films = Array.from({ length: FILMS }, (_, i) => ({ stream_id: i + 1, name: `${title(3)} (${1950 + (i % 70)})`, genre: "Drama", episode_run_time: "95" }));
  const series = Array.from({ length: SERIES }, (_, i) => ({ series_id: i + 1, name: title(2), releaseDate: "2020-01-01" }));
  await writeCachedFile(source.id, "vod", { version: "1", fetched_at: "", categories: [], streams: films });
  await writeCachedFile(source.id, "series", { version: "1", fetched_at: "", categories: [], streams: series });
  await writeStreamIndex(source.id, "live", channels);
}, 600_000);

/** Watches the event loop from a timer: the longest gap between two turns is the longest task. */
function longestTask() {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  return () => {
    running = false;
    return Math.max(longest, performance.now() - last);
  };
}

const ms = (value: number) => `${value.toFixed(0).padStart(6)} ms`;

it("searches a catalogue of 100k items and 200k programmes", async () => {
  render(<SearchPage playlists={[source]} epgByPlaylist={{ [source.id]: programmes }} />);
  const input = screen.getByTestId("search-input");
  console.log(`search at scale: ${FILMS} films, ${SERIES} series, ${CHANNELS} channels, ${PROGRAMMES} programmes`);
  console.log("query      round   submit→results (goal <300 ms)   longest task (goal <100 ms)   keystroke (goal <16 ms)   result buttons (one group opened)");
  for (const round of [1, 2]) {
    for (const query of QUERIES) {
      fireEvent.change(input, { target: { value: query } });
      const stop = longestTask();
      const began = performance.now();
      await act(async () => {
        fireEvent.click(screen.getByTestId("search-button"));
      });
      await screen.findByText(/Search Results/);
      // Results (or the word that there are none) replace the spinner.
      while (screen.queryByTestId("search-spinner")) await act(() => new Promise((r) => setTimeout(r, 1)));
      const took = performance.now() - began;
      const longest = stop();
      const keyBegan = performance.now();
      fireEvent.change(input, { target: { value: `${query}x` } });
      const keystroke = performance.now() - keyBegan;
      // The first folded group opened, as a user looking through many results does.
      const folded = document.querySelector<HTMLElement>("details:not([open]) > summary");
      if (folded) {
        await act(async () => folded.click());
        // The page hears of the opened group through its toggle event, a task of its own.
        for (let turns = 0; turns < 100 && !document.querySelector("[data-search-result]"); turns++) {
          await act(() => new Promise((r) => setTimeout(r, 1)));
        }
      }
      const buttons = document.querySelectorAll("[data-search-result]").length;
      console.log(`${query.padEnd(10)} ${String(round).padStart(5)}   ${ms(took).padStart(29)}   ${ms(longest).padStart(27)}   ${ms(keystroke).padStart(23)}   ${String(buttons).padStart(14)}`);
    }
  }
}, 600_000);
