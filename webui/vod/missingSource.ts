import { probeDownload } from "../media/downloads.ts";
import { isMissingStatus, notFoundText } from "./videoPlayerRules.ts";

// Why a progressive title did not load, where the provider's server says it does not have it.
// The stream proxy answers every refused upstream with a gateway error, so the provider is asked
// again directly (a HEAD, else a one-byte GET, with their own time limit).

/** The not-found text when the server answers 404 or 410 for the URL; nothing otherwise. */
export async function missingSourceText(url: string): Promise<string | undefined> {
  try {
    const probe = await probeDownload(url);
    return !probe.supported && isMissingStatus(probe.reason ?? undefined) ? notFoundText(probe.reason!) : undefined;
  } catch {
    return undefined;
  }
}
