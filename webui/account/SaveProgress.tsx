import type { SaveStage } from "./sourceSave.ts";
import { STAGE_LINE, STAGE_TAG } from "./sourceEditorTexts.ts";

/** The stage a running save of a source has reached. */
export function SaveProgress({ stage, label }: { stage: SaveStage | null; label: string }) {
  return (
    <section role="status" className="rounded-xl border border-white/10 bg-white/[0.03] p-4">
      <div className="flex items-center gap-2">
        <h2 className="m-0 flex-1 text-sm font-semibold">{label || "Working..."}</h2>
        <span className="rounded bg-white/10 px-2 py-0.5 text-xs">{(stage && STAGE_TAG[stage]) ?? "Check"}</span>
      </div>
      {stage && STAGE_LINE[stage] ? <p className="m-0 mt-1 text-xs text-zinc-400">{STAGE_LINE[stage]}</p> : null}
    </section>
  );
}
