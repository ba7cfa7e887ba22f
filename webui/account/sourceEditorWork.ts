import type { SaveStage } from "./sourceSave.ts";

// What the source editor is busy with: a save going through its stages, and the deletion of the
// source with the confirmation before it. The stage and its label outlive a save, so that a failed
// one leaves its message for the next to start from.

export interface SourceEditorWork {
  saving: boolean;
  stage: SaveStage | null;
  stageLabel: string;
  error: string | null;
  confirmingDelete: boolean;
  deleting: boolean;
}

export type SourceEditorEvent =
  | { type: "save-started" }
  | { type: "stage-reached"; stage: SaveStage; label: string }
  | { type: "save-succeeded" }
  | { type: "save-failed"; message: string }
  | { type: "delete-asked" }
  | { type: "delete-dismissed" }
  | { type: "delete-started" }
  | { type: "delete-succeeded" }
  | { type: "delete-failed"; message: string };

export const idleSourceEditorWork: SourceEditorWork = {
  saving: false,
  stage: null,
  stageLabel: "",
  error: null,
  confirmingDelete: false,
  deleting: false,
};

export function sourceEditorWork(state: SourceEditorWork, event: SourceEditorEvent): SourceEditorWork {
  switch (event.type) {
    case "save-started":
      return { ...state, saving: true, error: null };
    case "stage-reached":
      return { ...state, stage: event.stage, stageLabel: event.label };
    case "save-succeeded":
      return { ...state, saving: false };
    case "save-failed":
      return { ...state, saving: false, error: event.message, stage: "validating", stageLabel: event.message };
    case "delete-asked":
      return { ...state, confirmingDelete: true };
    case "delete-dismissed":
      return { ...state, confirmingDelete: false };
    case "delete-started":
      return { ...state, deleting: true };
    case "delete-succeeded":
      return { ...state, deleting: false, confirmingDelete: false };
    case "delete-failed":
      return { ...state, deleting: false, confirmingDelete: false, error: event.message };
  }
}
