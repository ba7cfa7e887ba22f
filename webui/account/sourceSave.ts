// Storing a source from the editor's form: checked against its provider first, then written to
// the account, then its content and guide loaded into the catalogue cache. Only a failure before
// the record is stored (or of its display preferences) fails the save; what cannot be checked or
// loaded afterwards is explained in a warning.
import { syncPlaylistCatalogue } from "../sources/catalogueRefresh.ts";
import type { FetchProgress, FetchStep } from "../sources/providerAdapter.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import { loadGuide } from "../sources/guide.ts";
import { readPlaylistRecord } from "../sources/playlists.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { isMixedContentBlocked } from "../sources/requestLayer.ts";
import { errorMessage } from "./authFailureText.ts";
import { backendClient } from "../sources/backendClient.ts";
import { setSourceEnabledOnDevice } from "../sources/deviceSourceSwitch.ts";
import { hasGuide, keptSourceMetadata, normaliseSourceUrl, sourceView, type SourceKind, type SourceRecord } from "./sourceRecords.ts";

export type SaveStage = "validating" | "checking" | "saving" | "loading-data" | "loading-epg" | "done";
export type StageReport = (stage: SaveStage, label: string) => void;

export interface SourceForm {
  name: string;
  url: string;
  username: string;
  password: string;
  epgUrl: string;
  kind: SourceKind;
  enabledOnDevice: boolean;
  plexTranscodeFallback: boolean;
}

const KIND_SHORT_LABELS: Record<SourceKind, string> = {
  m3u: "M3U",
  xstream: "Xtream",
  jellyfin: "Jellyfin",
  emby: "Emby",
  plex: "Plex",
};

const COMPARED_FIELDS = ["name", "url", "type", "username", "password", "epg_url"] as const;
const NETWORK_LIKE = ["cannot reach", "timed out", "failed to fetch"];

function isChanged(payload: Record<string, unknown>, record: SourceRecord | null): boolean {
  if (!record) return true;
  return COMPARED_FIELDS.some((field) => (payload[field] ?? null) !== (record[field] ?? null));
}

function buildPayload(form: SourceForm, editing: SourceRecord | null): Record<string, unknown> {
  const payload: Record<string, unknown> = {
    name: form.name.trim(),
    url: normaliseSourceUrl(form.url),
    type: form.kind,
    enabled: editing ? editing.enabled : true,
    user: currentUserId(),
  };
  if (form.kind === "m3u") {
    payload.epg_url = form.epgUrl.trim() || null;
  } else {
    payload.username = form.username.trim() || null;
    payload.password = form.password || null;
  }
  return payload;
}

/** Keeps the other display settings of the Plex source and sets its transcode fallback. */
export async function saveSourceDisplayPrefs(sourceId: string, form: SourceForm): Promise<void> {
  const user = currentUserId();
  if (form.kind !== "plex" || !user) return;
  const prefs = backendClient.collection("display_prefs");
  const { items } = await prefs.getList<{ id: string; settings?: unknown }>(1, 1, {
    filter: backendClient.filter("user = {:user} && playlist = {:playlist}", { user, playlist: sourceId }),
  });
  const existing = items[0];
  const old = existing?.settings && typeof existing.settings === "object" && !Array.isArray(existing.settings) ? existing.settings : {};
  const data = { user, playlist: sourceId, settings: { ...old, plexTranscodeFallback: form.plexTranscodeFallback } };
  if (existing) await prefs.update(existing.id, data);
  else await prefs.create(data);
}

const STEP_TEXTS: Record<FetchStep, { start: string; end: string; items?: string }> = {
  categories: { start: "Validating provider data", end: "Provider data ready" },
  live: { start: "Caching playlist data", end: "Playlist data cached", items: "channels" },
  vod: { start: "Loading films", end: "Films loaded", items: "films" },
  series: { start: "Loading series", end: "Series loaded", items: "series" },
  done: { start: "Finishing playlist sync", end: "Finishing playlist sync" },
};

/** A refresh step as the editor shows it, with the items read when the step's end tells them. */
export function refreshStepText({ step, progress, count }: FetchProgress): string {
  const texts = STEP_TEXTS[step] ?? STEP_TEXTS.done;
  if (progress < 1) return texts.start;
  return count !== undefined && texts.items ? `${texts.end}: ${count.toLocaleString()} ${texts.items}` : texts.end;
}

/** The source's whole catalogue and, when it has one, its guide; progress as the editor shows it. */
export async function loadSourceContent(sourceId: string, report: StageReport): Promise<void> {
  await syncPlaylistCatalogue(sourceId, (progress) => report("loading-data", refreshStepText(progress)));
  const record = (await readPlaylistRecord(sourceId)) as SourceRecord;
  if (!hasGuide(record)) return;
  report("loading-epg", "Loading EPG guide");
  await loadGuide(sourceView(record), true);
  report("loading-epg", "EPG guide ready");
}

export interface SavedSource {
  record: SourceRecord;
  warning: string | null;
}

/** Throws with the text the form shows when the source cannot be stored. */
export async function saveSource(form: SourceForm, editing: SourceRecord | null, report: StageReport): Promise<SavedSource> {
  report("validating", "Checking form fields");
  if (!form.name.trim()) throw new Error("Name is required");
  const url = normaliseSourceUrl(form.url);
  if (!url) throw new Error("URL is required");

  const payload = buildPayload(form, editing);
  const m3u = form.kind === "m3u";
  const credentials = { url, username: m3u ? null : form.username.trim(), password: m3u ? null : form.password };
  const changed = isChanged(payload, editing);
  const mixedContent = isMixedContentBlocked(url.toLowerCase());
  const kind = KIND_SHORT_LABELS[form.kind];

  report("checking", m3u ? "Validating playlist URL" : `Validating ${kind} credentials`);
  let warning: string | null = null;
  if (!form.enabledOnDevice) {
    warning = `${kind} disabled on this device. Verification and content refresh skipped.`;
  } else if (mixedContent) {
    warning = `${kind} verification skipped because this HTTPS web app cannot contact HTTP providers without a proxy.`;
  } else {
    const adapter = getProviderAdapter(form.kind);
    if (!adapter) throw new Error(`No provider for playlist type ${form.kind}`);
    try {
      const validation = await adapter.validate(credentials);
      Object.assign(payload, keptSourceMetadata(validation.metadata));
    } catch (error) {
      const message = errorMessage(error, "Could not verify playlist.");
      const lower = message.toLowerCase();
      if (!NETWORK_LIKE.some((text) => lower.includes(text))) throw error instanceof Error && error.message ? error : new Error(message);
      warning = `${kind} verification could not be completed right now. ${message}`;
    }
  }

  report("saving", "Saving playlist settings");
  const playlists = backendClient.collection("playlists");
  let record: SourceRecord;
  if (editing && !changed) record = editing;
  else if (editing) record = await playlists.update<SourceRecord>(editing.id, payload);
  else record = await playlists.create<SourceRecord>(payload);
  await saveSourceDisplayPrefs(record.id, form);
  setSourceEnabledOnDevice(record.id, form.enabledOnDevice, currentUserId());

  if (form.enabledOnDevice && !mixedContent) {
    report("loading-data", "Loading provider content");
    try {
      await loadSourceContent(record.id, report);
    } catch (error) {
      const message = errorMessage(error, "Could not refresh playlist content.");
      warning = warning ? `${warning} ${message}` : `Saved playlist, but could not refresh playlist content: ${message}`;
    }
  }
  report("done", "Playlist ready");
  return { record, warning };
}
