import { describe, expect, it } from "vitest";
import { catalogueVersion, normalizeCatalogue } from "./catalogueNormalize.ts";

const a = { stream_id: 1, name: "A", category_id: "1", stream_icon: "http://i/a.png", num: 1 };
const b = { stream_id: 2, name: "B", category_id: "1", stream_icon: "http://i/b.png", num: 2 };

describe("catalogue version", () => {
  it("hashes counts, ids, names and categories in order, nothing else", async () => {
    expect(await catalogueVersion([], [])).toBe("21ed724d");
    const base = await catalogueVersion([{ category_id: "1", category_name: "News" }], [a, b]);
    expect(base).toMatch(/^[0-9a-f]{8}$/);
    expect(await catalogueVersion([{ category_id: "1", category_name: "News" }], [b, a])).not.toBe(base);
    expect(await catalogueVersion([{ category_id: "1", category_name: "News" }], [{ ...a, stream_icon: "x" }, b])).toBe(base);
    expect(await catalogueVersion([{ category_id: "1", category_name: "Sport" }], [a, b])).not.toBe(base);
    expect(await catalogueVersion([], [{ series_id: 1, name: "A", category_id: "1" }, b])).toBe(await catalogueVersion([], [a, b]));
  });
});

describe("normalizeCatalogue", () => {
  it("keeps each type's cached form, over more records than one chunk", async () => {
    const many = Array.from({ length: 1201 }, (_, i) => ({ ...a, stream_id: i }));
    const live = await normalizeCatalogue("live", [{ category_id: "1", category_name: "News", category_count: 3 }], many);
    expect(live.categories).toEqual([{ category_id: "1", category_name: "News" }]);
    expect(live.streams).toHaveLength(1201);
    expect(live.streams[1200]).toEqual({ stream_id: 1200, name: "A", category_id: "1", stream_icon: "http://i/a.png" });
    expect(live.version).toBe(await catalogueVersion([{ category_id: "1", category_name: "News" }], many));
    expect((await normalizeCatalogue("vod", [], [a])).streams).toEqual([{ stream_id: 1, name: "A", category_id: "1", stream_icon: "http://i/a.png", rating: "" }]);
    expect((await normalizeCatalogue("series", [], [{ series_id: 3, name: "S", stream_type: "series" }])).streams).toEqual([
      { series_id: 3, name: "S", rating: "", is_adult: "" },
    ]);
  });
});

describe("normalizeCatalogue over providers' odd records", () => {
  it.each(["live", "vod", "series"])("%s: skips null and bare entries and keeps numbers as names as text", async (type) => {
    const categories = [null, { category_id: 4, category_name: 1917 }] as never[];
    const items = [null, 7, { stream_id: 5, series_id: 5, name: 1984, category_id: 4 }, "x"] as never[];
    const section = await normalizeCatalogue(type, categories, items);
    expect(section.categories).toEqual([{ category_id: 4, category_name: "1917" }]);
    expect(section.streams).toHaveLength(1);
    expect(section.streams[0]).toMatchObject({ name: "1984", category_id: 4 });
    expect(section.version).toBe(await catalogueVersion([{ category_id: 4, category_name: 1917 } as never], [items[2]!]));
  });
});
