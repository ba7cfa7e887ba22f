import type { LivePlayResult } from "./liveDriverTypes.ts";

// The checks every driver makes before a request goes out, and the reading of the answers, which
// the hosts give as objects or as JSON text.

export function isAllowedLiveUrl(url: unknown): boolean {
  if (typeof url !== "string" || url === "" || url !== url.trim()) return false;
  if (/\p{Cc}/u.test(url)) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
  return parsed.hostname !== "" && parsed.username === "" && parsed.password === "";
}

export function readValue(value: unknown): unknown {
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

export function parseLivePlayReply(value: unknown): LivePlayResult {
  const reply = readValue(value);
  if (!reply || typeof reply !== "object") return { ok: false };
  const { ok, attemptId } = reply as { ok?: unknown; attemptId?: unknown };
  if (ok !== true) return { ok: false };
  return typeof attemptId === "string" && attemptId.trim() ? { ok: true, attemptId: attemptId.trim() } : { ok: true };
}

export function parseLiveUpdateReply(value: unknown): LivePlayResult {
  return value === null || value === undefined ? { ok: true } : parseLivePlayReply(value);
}
