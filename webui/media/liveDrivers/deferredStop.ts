const PREVIEW_STOP_DELAY_MS = 50;

/** A stop that waits 50 ms and is cancelled by any play in between; its waiters always settle. */
export class DeferredStop {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private promise: Promise<void> | null = null;
  private resolve: (() => void) | null = null;

  schedule(stop: () => Promise<void> | void): Promise<void> {
    if (this.promise) return this.promise;
    this.promise = new Promise<void>((resolve) => {
      this.resolve = resolve;
      this.timer = setTimeout(() => {
        this.timer = null;
        void Promise.resolve()
          .then(stop)
          .catch(() => {})
          .finally(() => this.settle());
      }, PREVIEW_STOP_DELAY_MS);
    });
    return this.promise;
  }

  cancel(): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.settle();
  }

  private settle(): void {
    const resolve = this.resolve;
    this.promise = null;
    this.resolve = null;
    resolve?.();
  }
}
