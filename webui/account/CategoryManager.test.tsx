import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { getCategoryPrefRecords } from "../sources/accountPrefs.ts";
import { writeCachedCategories } from "../sources/catalogueCache.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import { useSourceAccountTests } from "../test/sourceAccountTests.ts";
import { backendClient } from "../sources/backendClient.ts";
import { CategoryManager } from "./CategoryManager.tsx";
import { saveCategoryOrder } from "./categoryPrefWrites.ts";
import { categoryManagerCopy } from "./categoryRows.ts";
import type { SourceRecord } from "./sourceRecords.ts";

const h = useSourceAccountTests("categories");

const addSource = () =>
  backendClient.collection("playlists").create<SourceRecord>({
    user: h.session.record!.id,
    enabled: true,
    name: "Main",
    type: "xstream",
    url: h.provider.origin,
    username: "ok",
    password: "pw",
  });

async function cacheCategories(sourceId: string, names: string[]) {
  await writeCachedCategories(sourceId, "live", names.map((name) => ({ category_id: name, category_name: name })) as CatalogueItem[]);
  await writeStreamIndex(sourceId, "live", names.map((name, i) => ({ stream_id: i, name: `${name} TV`, category_id: name })) as CatalogueItem[]);
}

const renderManager = (source: SourceRecord, onCategoriesChanged = vi.fn(async () => {})) => {
  render(<CategoryManager source={source} type="live" copy={categoryManagerCopy.live} onBack={vi.fn()} onCategoriesChanged={onCategoriesChanged} />);
  return onCategoriesChanged;
};
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const shownNames = () => [...document.querySelectorAll("[data-row-main]")].map((e) => e.querySelector("span")!.textContent);
const stored = async (sourceId: string) =>
  Object.fromEntries((await getCategoryPrefRecords(sourceId, "live")).map((r) => [r.category_id, [r.hidden, r.sort_order]]));
const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));

describe("the category manager", () => {
  it("fetches the categories from the provider when none are cached, with their channel counts", async () => {
    const source = await addSource();
    renderManager(source);
    expect(await screen.findByText("News")).toBeTruthy();
    expect(shownNames()).toEqual(["News", "Sport"]);
    expect(screen.getByText("2 channels")).toBeTruthy();
    expect(screen.getByText("2 visible · 0 hidden · 2 total")).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(button("Reload")));
  });

  it("hides a category, and bulk-selects only the rows a search shows", async () => {
    const source = await addSource();
    await cacheCategories(source.id, ["Arts", "Kids", "News", "Sport"]);
    const changed = renderManager(source);
    await screen.findByText("Arts");

    fireEvent.click(button("Select Kids"));
    expect(screen.getByText("Selected: Kids")).toBeTruthy();
    const search = screen.getByPlaceholderText("Search categories");
    fireEvent.click(search);
    fireEvent.change(search, { target: { value: "T" } });
    expect(shownNames()).toEqual(["Arts", "Sport"]);
    fireEvent.click(button("Check All"));
    expect(button("Hide Selected (3)")).toBeTruthy();
    fireEvent.click(button("Uncheck All"));
    expect(button("Hide Selected (1)")).toBeTruthy();
    fireEvent.change(search, { target: { value: "" } });
    fireEvent.click(button("Select News"));
    fireEvent.click(button("Hide Selected (2)"));

    await waitFor(() => expect(changed).toHaveBeenCalledWith("live"));
    expect(await stored(source.id)).toEqual({ Kids: [true, 1], News: [true, 2] });
    fireEvent.click(button("Hidden (2)"));
    expect(shownNames()).toEqual(["Kids", "News"]);
  });

  it("reorders with the keyboard in move mode: Enter stores every category, Escape puts the order back", async () => {
    const source = await addSource();
    await cacheCategories(source.id, ["Arts", "Kids", "News"]);
    const changed = renderManager(source);
    await screen.findByText("Arts");

    button(/^Arts/).focus();
    key("Enter");
    expect(screen.getByText("Move Arts with ↑/↓. Enter saves. Back cancels.")).toBeTruthy();
    key("ArrowDown");
    key("ArrowDown");
    expect(shownNames()).toEqual(["Kids", "News", "Arts"]);
    key("Escape");
    expect(shownNames()).toEqual(["Arts", "Kids", "News"]);
    expect(screen.queryByText("Move mode")).toBeNull();

    // Nothing moved: Enter leaves move mode without a request.
    button(/^Kids/).focus();
    key("Enter");
    key("Enter");
    expect(screen.queryByText("Move mode")).toBeNull();
    expect(await stored(source.id)).toEqual({});

    button(/^News/).focus();
    key("Enter");
    key("ArrowUp");
    key("Enter");
    await waitFor(() => expect(screen.queryByText("Move mode")).toBeNull());
    expect(shownNames()).toEqual(["Arts", "News", "Kids"]);
    expect(await stored(source.id)).toEqual({ Arts: [false, 0], News: [false, 1], Kids: [false, 2] });
    expect(changed).toHaveBeenCalledWith("live");
  });

  it("reorders by dragging the grip where the pointer is fine, and a drop in place sends nothing", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(pointer: fine)" }));
    const source = await addSource();
    await cacheCategories(source.id, ["Arts", "Kids", "News"]);
    renderManager(source);
    await screen.findByText("Arts");
    const rows = [...document.querySelectorAll<HTMLElement>("[data-category-row]")];
    rows.forEach((row, i) => (row.getBoundingClientRect = () => ({ top: i * 40, height: 40, left: 0 }) as DOMRect));

    const grip = (name: string) => button(`Drag ${name} to reorder`);
    fireEvent.pointerDown(grip("Kids"), { clientX: 5, clientY: 60 });
    expect(await screen.findByTestId("category-drag-preview")).toBeTruthy();
    fireEvent.pointerUp(grip("Kids"), { clientX: 5, clientY: 70 });
    expect(screen.queryByTestId("category-drag-preview")).toBeNull();
    await act(async () => {});
    expect(await stored(source.id)).toEqual({});

    fireEvent.pointerDown(grip("Arts"), { clientX: 5, clientY: 20 });
    fireEvent.pointerUp(grip("Arts"), { clientX: 5, clientY: 200 });
    await waitFor(async () => expect(await stored(source.id)).toEqual({ Kids: [false, 0], News: [false, 1], Arts: [false, 2] }));
    expect(shownNames()).toEqual(["Kids", "News", "Arts"]);
    vi.unstubAllGlobals();
  });
});

describe("saveCategoryOrder", () => {
  it("creates the missing records and updates only those that differ", async () => {
    const source = await addSource();
    const row = (id: string, sortOrder: number, hidden = false) => ({ id, name: id, hidden, sortOrder, streamCount: 0 });
    await saveCategoryOrder(source.id, "live", [row("a", 0), row("b", 1)]);
    const before = await getCategoryPrefRecords(source.id, "live");
    await saveCategoryOrder(source.id, "live", [row("a", 0), row("b", 2), row("c", 1, true)]);
    const after = await getCategoryPrefRecords(source.id, "live");
    const updatedOf = (list: typeof after, id: string) => (list.find((r) => r.category_id === id) as unknown as { updated: string }).updated;
    expect(updatedOf(after, "a")).toBe(updatedOf(before, "a"));
    expect(after.map((r) => [r.category_id, r.hidden, r.sort_order]).sort()).toEqual([
      ["a", false, 0],
      ["b", false, 2],
      ["c", true, 1],
    ]);
  });

  it("needs a signed-in account", async () => {
    backendClient.authStore.clear();
    await expect(saveCategoryOrder("x", "live", [])).rejects.toThrow("Not authenticated");
    backendClient.authStore.save(h.session.token, h.session.record);
  });
});
