// The page side of the native shell for the front end's code: commands, events and the plug-in
// calls, over the bridge that the shell injects before any page script.

export type InvokeArgs = Record<string, unknown> | Uint8Array;

interface ShellInternals {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(event: string, id: number): void;
}

function internals(): ShellInternals {
  const bridge = (window as unknown as { __ORVANE_INTERNALS__?: ShellInternals }).__ORVANE_INTERNALS__;
  // Rejections of the shell are plain texts; so is this one.
  if (!bridge) throw "the native shell is not available";
  return bridge;
}

/** Calls a native command; rejects with the command's error value (a text, or {code, message}). */
export async function invoke<T>(cmd: string, args?: InvokeArgs): Promise<T> {
  return (await internals().invoke(cmd, args)) as T;
}

/** Subscribes to a native event; answers the function that unsubscribes. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const bridge = internals();
  const id = bridge.listen(event, handler as (payload: unknown) => void);
  return () => bridge.unlisten(event, id);
}

/** Sends an event to the listeners of every page of the program. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** The asset-protocol address of a local file (inside the downloads folder). */
export function convertFileSrc(path: string): string {
  return "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
}

export const opener = {
  /** Opens an address outside the program: the default handler, or `openWith` ("VLC"). */
  openUrl: (url: string, openWith?: string) =>
    invoke<null>("plugin:opener|open_url", { url, with: openWith }),
  openPath: (path: string, openWith?: string) =>
    invoke<null>("plugin:opener|open_path", { path, with: openWith }),
  revealItemInDir: (paths: string | string[]) =>
    invoke<null>("plugin:opener|reveal_item_in_dir", { paths: Array.isArray(paths) ? paths : [paths] }),
};

export const processControl = {
  exit: (code = 0) => invoke<null>("plugin:process|exit", { code }),
  relaunch: () => invoke<null>("plugin:process|restart"),
};

/** What the updater's check answers for an update newer than the running version. */
export interface UpdaterHandle {
  rid: number;
  version: string;
  currentVersion: string;
}

/** The events of one download, in order: Started, a Progress per piece received, Finished. */
export type UpdaterDownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

let updaterChannels = 0;

export const updater = {
  /** The update for the target, or null when the manifest offers nothing newer for it. */
  check: (options: { target?: string } = {}) =>
    invoke<UpdaterHandle | null>("plugin:updater|check", options),
  /** Downloads, verifies and installs the update of the handle; its events go to `onEvent`. */
  async downloadAndInstall(rid: number, onEvent: (event: UpdaterDownloadEvent) => void): Promise<void> {
    // The shell sends the events under the channel's own name, heard only by this call.
    const channel = `updater://download/${++updaterChannels}`;
    const stop = await listen(channel, onEvent);
    try {
      await invoke<null>("plugin:updater|download_and_install", { onEvent: channel, rid });
    } finally {
      stop();
    }
  },
};

export const appInfo = {
  name: () => invoke<string>("plugin:app|name"),
  version: () => invoke<string>("plugin:app|version"),
};

export const currentWindow = {
  setDecorations: (value: boolean) => invoke<null>("plugin:window|set_decorations", { value }),
  setFullscreen: (value: boolean) => invoke<null>("plugin:window|set_fullscreen", { value }),
  setSimpleFullscreen: (value: boolean) =>
    invoke<null>("plugin:window|set_simple_fullscreen", { value }),
  isFullscreen: () => invoke<boolean>("plugin:window|is_fullscreen"),
  setSize: (width: number, height: number) =>
    invoke<null>("plugin:window|set_size", { value: { Logical: { width, height } } }),
  setResizable: (value: boolean) => invoke<null>("plugin:window|set_resizable", { value }),
};
