import type { ReactNode, RefObject } from "react";
import type { LibraryAction } from "./libraryListActions.ts";

interface TitleDetailFrameProps {
  kind: "Movie" | "Show";
  title: string;
  backdrop?: string;
  /** The title is known only from the watch history: the provider no longer lists it. */
  historySnapshot?: boolean;
  onBack: () => void;
  children: ReactNode;
}

/** What a film's and a show's detail views share above their own parts: backdrop, back, heading. */
export function TitleDetailFrame({ kind, title, backdrop, historySnapshot, onBack, children }: TitleDetailFrameProps) {
  return (
    <div data-detail-scroll className="relative flex h-full flex-col gap-4 overflow-y-auto p-8 text-white">
      {backdrop && <img src={backdrop} alt="" className="absolute inset-0 -z-10 h-full w-full object-cover opacity-20" />}
      <button type="button" className="focusable self-start rounded-lg bg-white/10 px-3 py-1" onClick={onBack}>
        ← Back
      </button>
      <p className="text-sm uppercase tracking-widest text-zinc-400">{kind}</p>
      <h1 className="text-4xl font-semibold">{title}</h1>
      {historySnapshot && <p className="text-amber-300">This item is no longer available from the provider. You can remove it from History.</p>}
      {children}
    </div>
  );
}

/** A labelled fact of the title; none shows where the title has no value for it. */
export function InfoRow({ label, value }: { label: string; value: string | undefined }) {
  return value ? (
    <p>
      <span className="text-zinc-400">{label}</span> {value}
    </p>
  ) : null;
}

export function VlcRequiredNotice() {
  return <p className="text-amber-300">VLC is required to play this format. Use Open in VLC.</p>;
}

interface DetailActionRowProps {
  actions: LibraryAction[];
  actionsRef: RefObject<HTMLDivElement | null>;
  /** The action the page's keys stand on. */
  focusedAction: number;
  onKeyDown?: (event: React.KeyboardEvent) => void;
}

/** The detail's actions, the first one the main one. */
export function DetailActionRow({ actions, actionsRef, focusedAction, onKeyDown }: DetailActionRowProps) {
  return (
    <div ref={actionsRef} className="flex flex-wrap gap-2" onKeyDown={onKeyDown}>
      {actions.map((action, i) => (
        <button
          key={action.label + i}
          type="button"
          aria-label={action.name}
          disabled={!action.enabled}
          data-focused={i === focusedAction}
          className={`focusable rounded-lg px-4 py-2 disabled:opacity-40 ${i === 0 ? "bg-white text-black" : "bg-white/10"}`}
          onClick={() => void action.run()}
        >
          {action.label}
        </button>
      ))}
    </div>
  );
}
