import { describe, expect, it } from "vitest";
import { idleSourceEditorWork as idle, sourceEditorWork, type SourceEditorEvent, type SourceEditorWork } from "./sourceEditorWork.ts";

const saving: SourceEditorWork = { ...idle, saving: true, stage: "saving", stageLabel: "Saving Cable" };
const failed: SourceEditorWork = { ...idle, error: "Bad password", stage: "validating", stageLabel: "Bad password" };
const confirming: SourceEditorWork = { ...idle, confirmingDelete: true };
const deleting: SourceEditorWork = { ...confirming, deleting: true };

describe("the source editor's work", () => {
  it.each<[string, SourceEditorWork, SourceEditorEvent, Partial<SourceEditorWork>]>([
    ["a save clears the last error and keeps its stage until the next is reached", failed, { type: "save-started" }, { saving: true, error: null, stage: "validating", stageLabel: "Bad password" }],
    ["a stage shows with its label", { ...idle, saving: true }, { type: "stage-reached", stage: "loading-epg", label: "Guide" }, { saving: true, stage: "loading-epg", stageLabel: "Guide" }],
    ["a save that succeeds ends", saving, { type: "save-succeeded" }, { saving: false, error: null }],
    ["a failed save shows its message as the error and as the stage's label", saving, { type: "save-failed", message: "Bad password" }, failed],
    ["asking to delete asks for confirmation", idle, { type: "delete-asked" }, confirming],
    ["the confirmation dismissed deletes nothing", confirming, { type: "delete-dismissed" }, idle],
    ["a confirmed deletion is busy", confirming, { type: "delete-started" }, deleting],
    ["a deletion that succeeds closes the confirmation", deleting, { type: "delete-succeeded" }, idle],
    ["a failed deletion closes the confirmation with its error", deleting, { type: "delete-failed", message: "Delete failed" }, { ...idle, error: "Delete failed" }],
    ["a save and a deletion run side by side", saving, { type: "delete-asked" }, { ...saving, confirmingDelete: true }],
  ])("%s", (_name, from, event, expected) => {
    expect(sourceEditorWork(from, event)).toEqual({ ...from, ...expected });
  });
});
