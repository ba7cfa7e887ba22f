// The web view's EventSource, for tests that run outside it: an event stream read through fetch,
// its events dispatched by name with their data and last event id. No reconnection: a test
// stream that drops is a failure to see.
export class FetchEventSource extends EventTarget {
  onerror: ((event: Event) => void) | null = null;
  private readonly controller = new AbortController();

  constructor(url: string) {
    super();
    void this.read(url);
  }

  close(): void {
    this.controller.abort();
  }

  private async read(url: string): Promise<void> {
    try {
      const response = await fetch(url, { headers: { Accept: "text/event-stream" }, signal: this.controller.signal });
      if (!response.ok || !response.body) throw new Error(`event stream answered ${response.status}`);
      const decoder = new TextDecoder();
      let buffered = "";
      let lastEventId = "";
      const reader = response.body.getReader();
      for (let read = await reader.read(); !read.done; read = await reader.read()) {
        buffered += decoder.decode(read.value, { stream: true });
        let end: number;
        while ((end = buffered.indexOf("\n\n")) >= 0) {
          const block = buffered.slice(0, end);
          buffered = buffered.slice(end + 2);
          let name = "message";
          const data: string[] = [];
          for (const line of block.split("\n")) {
            const colon = line.indexOf(":");
            const field = line.slice(0, colon);
            const value = line.slice(colon + 1).replace(/^ /, "");
            if (field === "event") name = value;
            else if (field === "data") data.push(value);
            else if (field === "id") lastEventId = value;
          }
          this.dispatchEvent(new MessageEvent(name, { data: data.join("\n"), lastEventId }));
        }
      }
    } catch {
      if (!this.controller.signal.aborted) this.onerror?.(new Event("error"));
    }
  }
}
