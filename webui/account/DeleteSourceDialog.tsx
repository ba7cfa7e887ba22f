import type { Ref } from "react";
import { joinClassNames } from "../ui/index.ts";
import { buttonClass } from "./sourceEditorTexts.ts";

export interface DeleteSourceDialogProps {
  rootRef: Ref<HTMLDivElement>;
  name: string;
  deleting: boolean;
  onCancel(): void;
  onDelete(): void;
}

/** The confirmation before a source is deleted from the account. */
export function DeleteSourceDialog({ rootRef, name, deleting, onCancel, onDelete }: DeleteSourceDialogProps) {
  return (
    <div ref={rootRef} role="dialog" aria-label="Delete Playlist" className="m-auto max-w-md rounded-2xl border border-white/10 bg-[#0d111d] p-6 text-white">
      <h2 className="m-0 text-xl font-semibold">Delete Playlist</h2>
      <p className="text-zinc-300">Are you sure you want to delete "{name}"? This action cannot be undone.</p>
      <div className="flex gap-3">
        <button type="button" data-detail-control className={buttonClass} disabled={deleting} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" data-detail-control className={joinClassNames(buttonClass, "text-red-300")} disabled={deleting} onClick={onDelete}>
          {deleting ? "Deleting..." : "Delete"}
        </button>
      </div>
    </div>
  );
}
