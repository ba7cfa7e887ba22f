import { clearNativeDownloads as clearNativeDownloadFiles } from "../media/downloads.ts";

// What the device's local data clearing asks of the downloads bridge, the live channel history and
// the reliability records, each answered by its own module.

export { clearDownloadRecords } from "../media/downloads.ts";
export { clearChannelHistory } from "../media/liveCatalogue.ts";
export { clearReliabilityRecords, finishActiveAttempts } from "../media/reliabilityRecords.ts";

/** Empties the native download folder and catalog; false when the shell refused. */
export async function clearNativeDownloads(): Promise<boolean> {
  try {
    return await clearNativeDownloadFiles();
  } catch {
    return false;
  }
}
