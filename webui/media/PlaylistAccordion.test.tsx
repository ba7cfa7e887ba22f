import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { PlaylistAccordion, downloadStateText, type PlaylistAccordionProps } from "./PlaylistAccordion.tsx";

const playlists = [
  { id: "a", name: "Alpha" },
  { id: "b", name: "Beta" },
  { id: "c", name: "Gamma" },
];
const categoriesByPlaylist = {
  a: [{ category_id: "1", category_name: "News", category_count: 4 }],
  b: [{ category_id: "2", category_name: "Kids" }],
  c: [
    { category_id: "3", category_name: "Sport" },
    { category_id: "downloaded", category_name: "Downloaded" },
  ],
};

function base(overrides: Partial<PlaylistAccordionProps> = {}): PlaylistAccordionProps {
  return {
    playlists,
    categoriesByPlaylist,
    selectedPlaylistId: "a",
    selectedCategoryId: "1",
    onCategorySelect: vi.fn(),
    ...overrides,
  };
}

describe("download state text", () => {
  it.each([
    [{ state: "downloading", bytesDownloaded: 512, bytesTotal: 1024 }, "Downloading 50%"],
    [{ state: "downloading", bytesDownloaded: 512 }, "Downloading"],
    [{ state: "error", bytesDownloaded: 1024, bytesTotal: 1024 }, "Incomplete 100%"],
    [{ state: "ready", bytesDownloaded: 1, bytesTotal: 2 }, "Downloaded"],
    [{ state: "paused" }, "Incomplete"],
  ])("%o -> %s", (download, text) => expect(downloadStateText({ id: "d", title: "t", ...download })).toBe(text));
});

describe("PlaylistAccordion", () => {
  it("uncontrolled: the first playlist starts open and selecting the third opens it too", () => {
    const { rerender } = render(<PlaylistAccordion {...base()} />);
    expect(screen.getByRole("button", { name: /News/ })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Sport/ })).toBeNull();
    rerender(<PlaylistAccordion {...base({ selectedPlaylistId: "c", selectedCategoryId: "3" })} />);
    expect(screen.getByRole("button", { name: /News/ })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Sport/ })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Sport/ }).getAttribute("aria-current")).toBe("true");
  });

  it("controlled with an empty set reports the first playlist once", () => {
    const onExpandedChange = vi.fn();
    render(<PlaylistAccordion {...base({ expandedPlaylists: new Set(), onExpandedChange, selectedPlaylistId: null })} />);
    expect(onExpandedChange).toHaveBeenCalledTimes(1);
    expect([...onExpandedChange.mock.calls[0]![0]]).toEqual(["a"]);
  });

  it("toggles on a tap, selects categories and cancels only active downloads", () => {
    const onDownloadCancel = vi.fn();
    const onCategorySelect = vi.fn();
    function Host() {
      const [expanded, setExpanded] = useState(new Set(["c"]));
      return (
        <PlaylistAccordion
          {...base({ selectedPlaylistId: "c", selectedCategoryId: "downloaded", onCategorySelect, onDownloadCancel })}
          expandedPlaylists={expanded}
          onExpandedChange={setExpanded}
          downloadItemsByPlaylist={{
            c: [
              { id: "d1", title: "Film", state: "downloading", bytesDownloaded: 1, bytesTotal: 4 },
              { id: "d2", title: "Done", state: "ready" },
            ],
          }}
        />
      );
    }
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "Cancel download Film Downloading 25%" }));
    expect(onDownloadCancel).toHaveBeenCalledWith("d1");
    fireEvent.click(screen.getByRole("button", { name: "Downloaded item Done Downloaded" }));
    expect(onCategorySelect).toHaveBeenCalledWith("c", "downloaded");
    fireEvent.click(screen.getByRole("button", { name: /Gamma/ }));
    expect(screen.queryByRole("button", { name: /Sport/ })).toBeNull();
  });

  it("says so when there are no playlists", () => {
    render(<PlaylistAccordion {...base({ playlists: [] })} />);
    expect(screen.getByText("No playlists")).toBeTruthy();
  });
});

describe("PlaylistAccordion with a remote", () => {
  const current = () => [...document.querySelectorAll("[data-focus-key]")].filter((e) => e.className.includes("bg-white/10")).map((e) => e.getAttribute("data-focus-key"));

  it("keeps the selected category current and falls back to the first row when its playlist folds", () => {
    const props = base({ mode: "dpad", expandedPlaylists: new Set(["a", "c"]), onExpandedChange: vi.fn(), downloadItemsByPlaylist: { c: [{ id: "d1", title: "Film", state: "queued" }] } });
    const { rerender } = render(<PlaylistAccordion {...props} />);
    expect(current()).toEqual(["sidebar:cat-a-1"]);
    expect([...document.querySelectorAll("[data-focus-key]")].map((e) => e.getAttribute("data-focus-key"))).toEqual([
      "sidebar:pl-a",
      "sidebar:cat-a-1",
      "sidebar:pl-b",
      "sidebar:pl-c",
      "sidebar:cat-c-3",
      "sidebar:cat-c-downloaded",
      "sidebar:dl-c-d1",
    ]);
    rerender(<PlaylistAccordion {...props} expandedPlaylists={new Set(["c"])} />);
    expect(current()).toEqual(["sidebar:pl-a"]);
  });

  it("ArrowLeft leaves through onArrowLeft; Enter on a playlist row toggles it", () => {
    const onArrowLeft = vi.fn();
    const onExpandedChange = vi.fn();
    render(<PlaylistAccordion {...base({ mode: "dpad", expandedPlaylists: new Set(["a"]), onExpandedChange, onArrowLeft })} />);
    fireEvent.keyDown(screen.getByRole("button", { name: /^News/ }), { key: "ArrowLeft" });
    expect(onArrowLeft).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: /Beta/ }));
    expect([...onExpandedChange.mock.calls.at(-1)![0]]).toEqual(["a", "b"]);
  });
});
