import { fetchXtream } from "./requestLayer.ts";

/** A counting gate over Xtream requests: at most `maxConcurrent` in flight, the rest wait in order. */
export class ConnectionLimiter {
  readonly maxConcurrent: number;
  activeConnections = 0;
  readonly resolveQueue: (() => void)[] = [];

  constructor(limit: number) {
    this.maxConcurrent = Math.max(1, limit);
  }

  async fetch(url: string, init?: RequestInit): Promise<Response> {
    await this.acquire();
    try {
      return await fetchXtream(url, init);
    } finally {
      this.release();
    }
  }

  acquire(): Promise<void> {
    if (this.activeConnections < this.maxConcurrent) {
      this.activeConnections += 1;
      return Promise.resolve();
    }
    return new Promise((resolve) => this.resolveQueue.push(resolve));
  }

  /** A waiting request takes the slot over, so the count stays. */
  release(): void {
    const next = this.resolveQueue.shift();
    if (next) next();
    else this.activeConnections -= 1;
  }
}
