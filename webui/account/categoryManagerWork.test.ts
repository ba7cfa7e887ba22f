import { describe, expect, it } from "vitest";
import {
  categoryManagerWork,
  isBusy,
  startingCategoryManagerWork as starting,
  type CategoryManagerEvent,
  type CategoryManagerWork,
} from "./categoryManagerWork.ts";

const idle: CategoryManagerWork = { ...starting, loading: false, loads: 1 };
const failed: CategoryManagerWork = { ...idle, error: "Failed to save categories" };

describe("the category manager's work", () => {
  it.each<[string, CategoryManagerWork, CategoryManagerEvent, Partial<CategoryManagerWork>]>([
    ["a load clears the error", failed, { type: "load-started" }, { loading: true, fetching: false, error: null }],
    ["a load that needs the provider fetches", { ...idle, loading: true }, { type: "fetch-started" }, { loading: true, fetching: true }],
    ["a load that succeeds counts", { ...idle, loading: true, fetching: true }, { type: "load-succeeded" }, { loading: false, fetching: false, loads: 2 }],
    ["a failed load says why and does not count", { ...idle, loading: true, fetching: true }, { type: "load-failed", message: "Failed to load categories" }, { loading: false, fetching: false, error: "Failed to load categories", loads: 1 }],
    ["a visibility save holds the control it came from", failed, { type: "save-started", key: "visibility:7" }, { saving: true, savingKey: "visibility:7", error: null }],
    ["a failed save says why and stays busy until it ends", { ...idle, saving: true, savingKey: "bulk:hide-selected" }, { type: "save-failed", message: "Failed to save categories" }, { saving: true, savingKey: "bulk:hide-selected", error: "Failed to save categories" }],
    ["a save's end lets go of its control and keeps its error", { ...failed, saving: true, savingKey: "reload" }, { type: "save-ended" }, { saving: false, savingKey: null, error: "Failed to save categories" }],
    ["a dropped order clears the error", failed, { type: "reorder-started" }, { reordering: true, error: null }],
    ["its failure says why", { ...idle, reordering: true }, { type: "reorder-failed", message: "Failed to save category order" }, { reordering: true, error: "Failed to save category order" }],
    ["its end ends it", { ...idle, reordering: true }, { type: "reorder-ended" }, { reordering: false }],
  ])("%s", (_name, from, event, expected) => {
    expect(categoryManagerWork(from, event)).toEqual({ ...from, ...expected });
  });

  it.each<[Partial<CategoryManagerWork>, boolean]>([
    [{}, false],
    [{ loading: true }, true],
    [{ fetching: true }, true],
    [{ saving: true }, true],
    [{ reordering: true }, true],
    [{ error: "x" }, false],
  ])("%j is busy: %s", (work, busy) => expect(isBusy({ ...idle, ...work })).toBe(busy));
});
