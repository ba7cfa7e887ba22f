// jsdom has no Worker. Tests register a script per URL fragment that answers the page's messages
// the way the real worker module would; an unregistered URL fails to start like a missing asset.

export type WorkerScript = (message: unknown, reply: (data: unknown) => void) => void;

const scripts = new Map<string, WorkerScript>();

export function registerWorkerScript(urlFragment: string, script: WorkerScript): void {
  scripts.set(urlFragment, script);
}

export function clearWorkerScripts(): void {
  scripts.clear();
}

export class FakeWorker extends EventTarget {
  static instances: FakeWorker[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  readonly url: string;
  private readonly script: WorkerScript | undefined;

  constructor(url: string | URL, readonly options?: WorkerOptions) {
    super();
    this.url = String(url);
    this.script = [...scripts].find(([fragment]) => this.url.includes(fragment))?.[1];
    FakeWorker.instances.push(this);
    if (!this.script) queueMicrotask(() => this.deliver(new Event("error")));
  }

  postMessage(message: unknown): void {
    if (this.terminated || !this.script) return;
    // Structured clone, as a real worker would see it, and asynchronous delivery both ways.
    const copy = structuredClone(message);
    queueMicrotask(() =>
      this.script?.(copy, (data) => {
        queueMicrotask(() => {
          if (!this.terminated) this.deliver(new MessageEvent("message", { data: structuredClone(data) }));
        });
      }),
    );
  }

  terminate(): void {
    this.terminated = true;
  }

  private deliver(event: Event): void {
    if (event.type === "message") this.onmessage?.(event as MessageEvent);
    else this.onerror?.(event);
    this.dispatchEvent(event);
  }
}
