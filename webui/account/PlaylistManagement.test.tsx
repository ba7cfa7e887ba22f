import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { readCachedEpg } from "../sources/catalogueCache.ts";
import { useSourceAccountTests } from "../test/sourceAccountTests.ts";
import { backendClient } from "../sources/backendClient.ts";
import { setSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import { PlaylistManagement } from "./PlaylistManagement.tsx";
import type { SourceRecord } from "./sourceRecords.ts";

const h = useSourceAccountTests("list", { guideWorker: true });

const userId = () => h.session.record!.id;
const addSource = (fields: Record<string, unknown>) =>
  backendClient.collection("playlists").create<SourceRecord>({ user: userId(), enabled: true, url: h.provider.origin, ...fields });
const xtream = (name: string, username: string) => addSource({ name, type: "xstream", username, password: "pw" });
const action = (name: string) => screen.getByRole("button", { name });
const button = action;
const renderList = (props: Partial<Parameters<typeof PlaylistManagement>[0]> = {}) =>
  render(<PlaylistManagement onBack={vi.fn()} {...props} />);

describe("the source list", () => {
  it("shows each kind's columns, dims a switched-off source and leaves it out of the guide refresh", async () => {
    const m3u = await addSource({ name: "Cable", type: "m3u", url: `${h.provider.origin}/list.m3u`, epg_url: `${h.provider.origin}/guide.xml` });
    await addSource({ name: "Home Plex", type: "plex", password: "token" });
    const off = await xtream("Spare", "spare");
    await xtream("Main", "main");
    setSourceEnabledOnDevice(off.id, false, userId());
    renderList();

    const rows = await screen.findAllByTestId("playlist-row");
    // Newest first.
    expect(rows.map((row) => row.querySelector(".font-medium")!.textContent)).toEqual(["Main", "Spare", "Home Plex", "Cable"]);
    const [main, spare, plex, cable] = rows as [HTMLElement, HTMLElement, HTMLElement, HTMLElement];
    expect(within(spare).getByText("Disabled on this device")).toBeTruthy();
    for (const name of ["Refresh data for Spare", "Refresh guide for Spare", "Manage channel categories for Spare"]) {
      expect((within(spare).getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect((within(spare).getByRole("button", { name: "Edit Spare" }) as HTMLButtonElement).disabled).toBe(false);
    expect(within(main).queryByText("Disabled on this device")).toBeNull();
    expect(within(main).getByRole("button", { name: "Refresh guide for Main" })).toBeTruthy();
    // Plex has no channels, M3U no films or shows, and only Xtream sources show a guide control.
    expect(within(plex).queryByRole("button", { name: /channel categories|guide/ })).toBeNull();
    expect(within(plex).getByRole("button", { name: "Manage movie categories for Home Plex" })).toBeTruthy();
    expect(within(cable).getByRole("button", { name: "Manage channel categories for Cable" })).toBeTruthy();
    expect(within(cable).queryByRole("button", { name: /movie categories|show categories|guide/ })).toBeNull();
    expect(within(cable).getAllByText("-")).toHaveLength(3);

    h.provider.requests.length = 0;
    fireEvent.click(action("Refresh all guides"));
    await waitFor(() => expect(action("Refresh all guides").textContent).toBe("Refresh all guides"));
    await waitFor(async () => expect(await readCachedEpg(m3u.id)).toHaveLength(1));
    const guideUsers = h.provider.requests.filter((r) => r.url.startsWith("/xmltv.php")).map((r) => new URL(r.url, "http://x").searchParams.get("username"));
    expect(guideUsers).toEqual(["main"]);
    expect(h.provider.requests.filter((r) => r.url === "/guide.xml")).toHaveLength(1);
    expect(screen.queryByText("Couldn't load playlists")).toBeNull();
  });

  it("keeps the account data of a refresh and counts the sources that failed", async () => {
    const good = await xtream("Good 1", "ok");
    await xtream("Good 2", "ok");
    await xtream("Bad 1", "bad");
    await xtream("Good 3", "ok");
    await xtream("Bad 2", "bad");
    renderList();
    fireEvent.click(await screen.findByRole("button", { name: "Refresh all data" }));
    expect(await screen.findByText("2 of 5 playlists failed to refresh")).toBeTruthy();
    expect(screen.getByText("Couldn't load playlists")).toBeTruthy();

    const stored = await backendClient.collection("playlists").getOne(good.id);
    expect(stored).toMatchObject({ expires: "2027-01-01T00:00:00.000Z", max_streams: 2, current_streams: 1, channels: 3, movies: 0, series: 0 });
  });

  it("moves the focus over the table with the arrows and opens the form from Enter", async () => {
    await xtream("Second", "ok");
    await xtream("First", "ok");
    const onBack = vi.fn();
    renderList({ onBack });
    await waitFor(() => expect(document.activeElement).toBe(action("Edit First")));
    const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));

    key("ArrowUp");
    expect(document.activeElement).toBe(action("Edit First"));
    key("ArrowRight");
    key("ArrowRight");
    expect(document.activeElement).toBe(action("Refresh guide for First"));
    key("ArrowDown");
    expect(document.activeElement).toBe(action("Refresh guide for Second"));
    key("ArrowDown");
    expect(document.activeElement).toBe(action("Add playlist"));
    key("ArrowUp");
    expect(document.activeElement).toBe(action("Manage show categories for Second"));
    key("Escape");
    expect(onBack).toHaveBeenCalledOnce();

    action("Add playlist").focus();
    key("Enter");
    expect(await screen.findByRole("heading", { name: "Add Playlist" })).toBeTruthy();
  });

  it("answers the host's back key in the category manager and the form, and leaves it to the host on the list", async () => {
    await xtream("Main", "ok");
    renderList();
    const back = () => {
      let handled = false;
      act(() => void (handled = (window as unknown as { __orvaneHandleNativeBack: () => boolean }).__orvaneHandleNativeBack()));
      return handled;
    };
    fireEvent.click(await screen.findByRole("button", { name: "Manage channel categories for Main" }));
    expect(await screen.findByRole("heading", { name: "Manage Channel Categories" })).toBeTruthy();
    expect(back()).toBe(true);
    fireEvent.click(await screen.findByRole("button", { name: "Edit Main" }));
    fireEvent.click(button("Delete Playlist"));
    expect(back()).toBe(true);
    expect(screen.getByRole("heading", { name: "Edit Playlist" })).toBeTruthy();
    expect(back()).toBe(true);
    await screen.findByTestId("playlist-row");
    expect(back()).toBe(false);
  });

  it.each([
    ["M3U playlist", "M3U"],
    ["Xtream account", "Xtream"],
    ["Jellyfin / Emby / Plex server", "Jellyfin"],
  ])("opens the form with the kind of the %s tile chosen", async (tile, kind) => {
    renderList();
    fireEvent.click(await screen.findByRole("button", { name: new RegExp(`^${tile.replace(/[/]/g, "\\/")}`) }));
    expect(await screen.findByRole("heading", { name: "Add Playlist" })).toBeTruthy();
    expect(screen.getByRole("button", { pressed: true }).textContent).toContain(kind);
  });

  it("opens the form for a first source by itself, once", async () => {
    renderList({ initialAdd: true });
    expect(await screen.findByRole("heading", { name: "Add Playlist" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await screen.findByText("Add your first playlist")).toBeTruthy();
    await act(async () => {});
    expect(screen.queryByRole("heading", { name: "Add Playlist" })).toBeNull();
  });
});
