// A stand-in for the bridge the native shell injects before any page script: the page-side
// contract of window.__ORVANE_INTERNALS__ (invoke, listen, unlisten), driven from tests.

type CommandHandler = (args: unknown) => unknown;
type EventHandler = (payload: unknown) => void;

export interface FakeShell {
  /** Answers `cmd` with the handler's value; a thrown value or a rejected promise is the command's error. */
  handle(cmd: string, handler: CommandHandler): void;
  /** Every call so far, in order. */
  readonly calls: { cmd: string; args: unknown }[];
  /** Delivers an event to the page's listeners, as the shell's dispatch function does. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

interface ShellWindow {
  __ORVANE_INTERNALS__?: unknown;
  __ORVANE__?: unknown;
  isOrvane?: boolean;
}

export function installFakeShell(): FakeShell {
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<string, Map<number, EventHandler>>();
  const calls: { cmd: string; args: unknown }[] = [];
  let nextListenerId = 1;

  const invoke = async (cmd: string, args?: unknown): Promise<unknown> => {
    calls.push({ cmd, args });
    const handler = handlers.get(cmd);
    // The real shell rejects unknown commands with a plain text, never an Error object.
    if (!handler) throw `unknown command ${cmd}`;
    return handler(args);
  };
  const listen = (event: string, handler: EventHandler): number => {
    const id = nextListenerId++;
    let forEvent = listeners.get(event);
    if (!forEvent) listeners.set(event, (forEvent = new Map()));
    forEvent.set(id, handler);
    return id;
  };
  const unlisten = (event: string, id: number): void => {
    listeners.get(event)?.delete(id);
  };

  const w = window as unknown as ShellWindow;
  w.__ORVANE_INTERNALS__ = { invoke, listen, unlisten };
  w.__ORVANE__ = { core: { invoke } };
  w.isOrvane = true;

  return {
    handle: (cmd, handler) => void handlers.set(cmd, handler),
    calls,
    emit(event, payload) {
      for (const handler of [...(listeners.get(event)?.values() ?? [])]) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

/** Makes the page look like a plain browser: no bridge, no global API object. */
export function removeFakeShell(): void {
  const w = window as unknown as ShellWindow;
  delete w.__ORVANE_INTERNALS__;
  delete w.__ORVANE__;
  delete w.isOrvane;
}
