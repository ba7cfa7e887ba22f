import { useCallback, useEffect, useRef, useState } from "react";
import { isShellPresent } from "../native/platform.ts";
import {
  cancelDownload,
  deleteDownload,
  downloadPercent,
  isAcceptableProbe,
  isDownloadableUrl,
  isReadyDownload,
  listDownloadRecords,
  mergeDownloadAnswer,
  probeDownload,
  removeDownloadRecord,
  saveDownloadRecord,
  startDownload,
  storeCatalogEntry,
  subscribeDownloadProgress,
  type DownloadProbeResult,
  type DownloadRecord,
} from "../media/downloads.ts";

// The download action that the film and episode detail views share, and the page's copy of the
// download records, kept current by the native progress events.

export interface DownloadProbeState {
  status: "checking" | "supported" | "unsupported";
  probe?: DownloadProbeResult;
}

/** What one film or episode would be downloaded as. */
export interface DownloadTarget {
  id: string;
  type: "vod" | "series";
  playlistId: string;
  itemId: string;
  episodeId?: string;
  title: string;
  fileName: string;
  url: string;
}

export interface DownloadActionView {
  label: string;
  icon?: "trash2";
  enabled: boolean;
}

const withPercent = (text: string, record: DownloadRecord) => {
  const percent = downloadPercent(record);
  return percent === undefined ? text : `${text} ${percent}%`;
};

/** `offerDownload` is false for a film that would need VLC on a desktop shell. */
export function downloadActionView(
  record: DownloadRecord | undefined,
  probe: DownloadProbeState | undefined,
  offerDownload = true,
): DownloadActionView {
  if (record?.state === "ready") return { label: "Delete download", icon: "trash2", enabled: true };
  if (record?.state === "error" || record?.state === "canceled") {
    return { label: withPercent("Clean up download", record), enabled: true };
  }
  if (record?.state === "downloading" || record?.state === "queued") {
    return { label: withPercent("Stop download", record), enabled: true };
  }
  if (probe?.status === "checking") return { label: "Checking download", enabled: false };
  if (probe?.status === "supported" && offerDownload) return { label: "Download", enabled: true };
  return { label: "Download unavailable", enabled: false };
}

/** The badge of a poster or tile whose download is not finished. */
export function downloadBadgeText(record: DownloadRecord | undefined): string | undefined {
  if (!record || record.state === "ready") return undefined;
  const text = record.state === "queued" ? "Queued" : record.state === "downloading" ? "Downloading" : "Incomplete";
  return withPercent(text, record);
}

/** The extension of a download's file: the item's container, "mp4" without one. */
export function downloadExtension(containerExtension?: string | null): string {
  return (containerExtension || "mp4").toLowerCase();
}

export function useDownloads() {
  const [records, setRecords] = useState<DownloadRecord[]>([]);
  const [probes, setProbes] = useState<Record<string, DownloadProbeState>>({});
  const probesRef = useRef(probes);
  probesRef.current = probes;
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    try {
      const next = await listDownloadRecords();
      if (mounted.current) setRecords(next);
    } catch (error) {
      console.warn("[downloads] failed to read downloads", error);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const subscription = subscribeDownloadProgress((entry) => {
      void storeCatalogEntry(entry)
        .catch((error: unknown) => console.warn("[downloads] failed to store progress", error))
        .then(refresh);
    }).catch((error: unknown) => {
      console.warn("[downloads] failed to subscribe to progress", error);
      return () => {};
    });
    return () => {
      mounted.current = false;
      void subscription.then((unsubscribe) => unsubscribe());
    };
  }, [refresh]);

  const recordOf = useCallback((id: string) => records.find((r) => r.id === id), [records]);

  /** Probes a film or episode once per page when the action can exist for it. */
  const ensureProbe = useCallback(
    (target: DownloadTarget | undefined, providerDownloads: boolean) => {
      if (!target || !providerDownloads || !target.url || !isShellPresent() || !isDownloadableUrl(target.url)) return;
      if (isReadyDownload(records.find((r) => r.id === target.id)) || probesRef.current[target.id]) return;
      const id = target.id;
      probesRef.current = { ...probesRef.current, [id]: { status: "checking" } };
      setProbes(probesRef.current);
      const settle = (state: DownloadProbeState) => mounted.current && setProbes((all) => ({ ...all, [id]: state }));
      probeDownload(target.url).then(
        (probe) => settle({ status: isAcceptableProbe(probe) ? "supported" : "unsupported", probe }),
        () => settle({ status: "unsupported" }),
      );
    },
    [records],
  );

  const cancel = useCallback(
    async (record: DownloadRecord) => {
      if (record.state !== "downloading" && record.state !== "queued") return;
      await cancelDownload(record.id);
      await saveDownloadRecord({ ...record, state: "canceled", updatedAt: Date.now() });
      await refresh();
    },
    [refresh],
  );

  const press = useCallback(
    async (target: DownloadTarget, offerDownload = true) => {
      const record = records.find((r) => r.id === target.id);
      if (record && (record.state === "ready" || record.state === "error" || record.state === "canceled")) {
        await deleteDownload(record.id);
        await removeDownloadRecord(record.id);
        await refresh();
        return;
      }
      if (record && (record.state === "downloading" || record.state === "queued")) return cancel(record);
      if (!downloadActionView(record, probesRef.current[target.id], offerDownload).enabled) return;

      const probe = await probeDownload(target.url);
      if (!isAcceptableProbe(probe)) return;
      const fresh: DownloadRecord = {
        id: target.id,
        type: target.type,
        playlistId: target.playlistId,
        itemId: target.itemId,
        ...(target.episodeId ? { episodeId: target.episodeId } : {}),
        title: target.title,
        state: "downloading",
        bytesDownloaded: 0,
        ...(probe.contentLength ? { bytesTotal: probe.contentLength } : {}),
        ...(probe.acceptsRanges !== undefined ? { acceptsRanges: probe.acceptsRanges, supportsResume: probe.acceptsRanges } : {}),
        ...(probe.etag ? { etag: probe.etag } : {}),
        ...(probe.lastModified ? { lastModified: probe.lastModified } : {}),
        updatedAt: Date.now(),
      };
      await saveDownloadRecord(fresh);
      await refresh();
      try {
        const answer = await startDownload({
          id: target.id,
          url: target.url,
          fileName: target.fileName,
          title: target.title,
          type: target.type,
          playlistId: target.playlistId,
          itemId: target.itemId,
          ...(target.episodeId ? { episodeId: target.episodeId } : {}),
          ...(probe.contentLength ? { contentLength: probe.contentLength } : {}),
          ...(probe.acceptsRanges !== undefined ? { acceptsRanges: probe.acceptsRanges } : {}),
          ...(probe.etag ? { etag: probe.etag } : {}),
          ...(probe.lastModified ? { lastModified: probe.lastModified } : {}),
        });
        await saveDownloadRecord(
          answer
            ? mergeDownloadAnswer(fresh, answer)
            : { ...fresh, state: "error", error: "Download command returned no data", updatedAt: Date.now() },
        );
      } catch (error) {
        console.warn(target.type === "vod" ? "[downloads] movie download failed" : "[downloads] episode download failed", error);
        const message = error instanceof Error ? error.message : typeof error === "string" && error ? error : "Download failed";
        await saveDownloadRecord({ ...fresh, state: "error", error: message, updatedAt: Date.now() });
      }
      await refresh();
    },
    [records, cancel, refresh],
  );

  return { records, probes, recordOf, ensureProbe, press, cancel, refresh };
}
