// The recently watched channels of each playlist, newest first, under one local-storage entry.
// When a playlist's channel ids change, its history follows them to the new ids.

const CHANNEL_HISTORY_KEY = "orvane_live_channel_history";
const MAX_ENTRIES = 20;

interface ChannelHistoryEntry {
  channelId: string;
  [field: string]: unknown;
}

function readHistory(): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(CHANNEL_HISTORY_KEY) ?? "null");
    if (value && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  } catch {
    // An unreadable history counts as empty.
  }
  return {};
}

/** Moves "stream_{old}" entries of the playlist to "stream_{new}", keeping the first of each. */
export function remapChannelHistoryIds(playlistId: string, idMap: Record<string, string>): void {
  if (Object.keys(idMap).length === 0) return;
  const history = readHistory();
  const entries = history[playlistId];
  if (!Array.isArray(entries)) return;
  const seen = new Set<string>();
  const remapped: ChannelHistoryEntry[] = [];
  for (const entry of entries as ChannelHistoryEntry[]) {
    if (!entry || typeof entry !== "object") continue;
    const oldId = typeof entry.channelId === "string" && entry.channelId.startsWith("stream_") ? entry.channelId.slice(7) : undefined;
    const channelId = oldId !== undefined && Object.hasOwn(idMap, oldId) ? `stream_${idMap[oldId]}` : entry.channelId;
    if (seen.has(channelId)) continue;
    seen.add(channelId);
    remapped.push({ ...entry, channelId });
  }
  history[playlistId] = remapped.slice(0, MAX_ENTRIES);
  try {
    localStorage.setItem(CHANNEL_HISTORY_KEY, JSON.stringify(history));
  } catch {
    // A history that cannot be written keeps its old ids.
  }
}
