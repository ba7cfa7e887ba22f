import { describe, expect, it } from "vitest";
import { listView, playlistPageView, type PlaylistPageEvent, type PlaylistPageView } from "./playlistPageView.ts";
import type { SourceRecord } from "./sourceRecords.ts";

const cable = { id: "a", name: "Cable", type: "xstream" } as SourceRecord;
const warned: PlaylistPageView = { screen: "list", listWarning: "Saved, but the server did not answer" };

describe("the playlists page's screens", () => {
  it.each<[string, PlaylistPageView, PlaylistPageEvent, PlaylistPageView]>([
    ["a new source opens the form of the kind asked for, and the list's warning goes", warned, { type: "editor-opened", source: null, kind: "plex" }, { screen: "detail", source: null, kind: "plex", listWarning: null }],
    ["a stored source opens the form of its own kind", listView, { type: "editor-opened", source: cable, kind: "m3u" }, { screen: "detail", source: cable, kind: "xstream", listWarning: null }],
    ["the form closed returns to the list", { screen: "detail", source: cable, kind: "xstream", listWarning: null }, { type: "editor-closed" }, listView],
    ["a save returns to the list with its warning", { screen: "detail", source: null, kind: "m3u", listWarning: null }, { type: "source-saved", warning: "Saved, but the server did not answer" }, warned],
    ["the category manager keeps the list's warning", warned, { type: "categories-opened", source: cable, catalogue: "vod" }, { screen: "categories", source: cable, type: "vod", listWarning: warned.listWarning }],
    ["and closing it returns to the list", { screen: "categories", source: cable, type: "vod", listWarning: null }, { type: "categories-closed" }, listView],
  ])("%s", (_name, from, event, expected) => {
    expect(playlistPageView(from, event)).toEqual(expected);
  });
});
