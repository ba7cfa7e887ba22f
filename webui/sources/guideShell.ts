// A guide read by the shell: it downloads, inflates and reads the guide as it arrives and hands
// over only the programmes the guide keeps, a batch per call, so that the page never holds the
// guide's text (hundreds of megabytes for a large one).
import { GUIDE_DOWNLOAD_TIMEOUT_MS } from "./guideSource.ts";
import type { Programme } from "./xmltv.ts";

interface GuideBatch {
  programmes: Programme[];
  done: boolean;
}

const textOf = (error: unknown) => (typeof error === "string" ? error : error instanceof Error ? error.message : String(error));

/**
 * The kept programmes of the guide at `url`, in document order. Fails with `unreachable` when the
 * download cannot start, else with the shell's own text (a web page, no programmes, ...).
 */
export async function readGuideInShell(url: string, unreachable: string): Promise<Programme[]> {
  const { invoke } = await import("../native/index.ts");
  let id: string;
  try {
    ({ id } = await invoke<{ id: string }>("guide_fetch_open", { url, timeoutMs: GUIDE_DOWNLOAD_TIMEOUT_MS }));
  } catch {
    throw new Error(unreachable);
  }
  const programmes: Programme[] = [];
  try {
    for (;;) {
      const batch = await invoke<GuideBatch>("guide_fetch_read", { id });
      for (const programme of batch.programmes) programmes.push(programme);
      if (batch.done) return programmes;
    }
  } catch (error) {
    // A read the shell failed has closed the download already; this ends one whose answer was lost.
    invoke("guide_fetch_close", { id }).catch(() => {});
    throw new Error(textOf(error));
  }
}
