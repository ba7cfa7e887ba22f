// How much of the device's storage the web view uses, for the logs.

export interface StorageEstimateSummary {
  usage: number;
  quota: number;
  percent: number;
}

export async function estimateStorage(): Promise<StorageEstimateSummary | null> {
  if (typeof navigator === "undefined" || typeof navigator.storage?.estimate !== "function") return null;
  try {
    const { usage, quota } = await navigator.storage.estimate();
    if (!usage || !quota) return null;
    return { usage, quota, percent: Math.round((usage / quota) * 100) };
  } catch {
    return null;
  }
}

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
}

export async function logStorageUsage(tag = "storage"): Promise<StorageEstimateSummary | null> {
  const estimate = await estimateStorage();
  if (!estimate) {
    console.log(`[${tag}] Storage estimate API unavailable`);
    return null;
  }
  const { usage, quota, percent } = estimate;
  console.log(`[${tag}] Storage: ${formatBytes(usage)} / ${formatBytes(quota)} (${percent}%)`);
  if (percent > 80) console.warn(`[${tag}] ⚠ Storage usage high (${percent}%). Consider clearing old playlists.`);
  return estimate;
}
