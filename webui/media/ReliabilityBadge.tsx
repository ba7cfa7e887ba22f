import { useEffect, useState } from "react";
import { joinClassNames } from "../ui/index.ts";
import {
  RELIABILITY_CHANGED_EVENT,
  getReliabilityRecord,
  listReliabilityRecords,
  subscribeReliability,
  type MediaReliabilityRecord,
  type ReliabilityReadRecord,
  type ReliabilityStatus,
} from "./reliabilityRecords.ts";

const SHORT_TEXT: Record<ReliabilityStatus, string> = {
  unknown: "—",
  good: "OK",
  degraded: "SLOW",
  failed: "FAIL",
  external: "EXT",
};

const DOT_CLASS: Record<ReliabilityStatus, string> = {
  unknown: "bg-zinc-500",
  good: "bg-emerald-400",
  degraded: "bg-amber-300",
  failed: "bg-red-400",
  external: "bg-zinc-400",
};

function ageText(time: string | undefined, now: number): string {
  const at = time ? Date.parse(time) : NaN;
  if (Number.isNaN(at)) return "not observed";
  const minutes = Math.max(0, Math.floor((now - at) / 60000));
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export function reliabilitySummary(record: ReliabilityReadRecord | null | undefined, now = Date.now()): string {
  const status = record?.status ?? "unknown";
  return `Last playback: ${status}, observed ${ageText(record?.observedAt, now)}${record?.stale ? " (stale)" : ""}`;
}

export function ReliabilityBadge({ record, className }: { record?: ReliabilityReadRecord | null; className?: string }) {
  const status = record?.status ?? "unknown";
  const summary = reliabilitySummary(record);
  return (
    <span
      role="img"
      aria-label={summary}
      title={summary}
      data-reliability-status={status}
      className={joinClassNames("inline-flex items-center gap-1 text-[10px] font-semibold text-zinc-300", className)}
    >
      <span aria-hidden="true" className={joinClassNames("h-1.5 w-1.5 rounded-full", DOT_CLASS[status])} />
      <span aria-hidden="true">{SHORT_TEXT[status]}</span>
    </span>
  );
}

/** The records by key, of one playlist or all, following every save. */
export function useReliabilityRecords(playlistId?: string): Map<string, ReliabilityReadRecord> {
  const [records, setRecords] = useState<Map<string, ReliabilityReadRecord>>(() => new Map());
  useEffect(() => {
    let alive = true;
    void listReliabilityRecords(playlistId).then((list) => {
      if (alive) setRecords(new Map(list.map((r) => [r.key, r])));
    });
    const onSaved = (record: MediaReliabilityRecord | undefined) => {
      if (!record?.key) return;
      if (playlistId !== undefined && record.playlistId && record.playlistId !== playlistId) return;
      void getReliabilityRecord(record.key).then((fresh) => {
        if (!alive || !fresh) return;
        setRecords((old) => new Map(old).set(fresh.key, fresh));
      });
    };
    const unsubscribe = subscribeReliability(onSaved);
    const onEvent = (event: Event) => onSaved((event as CustomEvent<MediaReliabilityRecord>).detail);
    window.addEventListener(RELIABILITY_CHANGED_EVENT, onEvent);
    return () => {
      alive = false;
      unsubscribe();
      window.removeEventListener(RELIABILITY_CHANGED_EVENT, onEvent);
    };
  }, [playlistId]);
  return records;
}
