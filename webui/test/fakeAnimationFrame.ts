// A hand-cranked animation frame clock: callbacks run only when the test says a frame passed.

export interface FakeAnimationFrame {
  /** Runs the callbacks queued before this call; ones they queue wait for the next frame. */
  nextFrame(): void;
  pending(): number;
  restore(): void;
}

export function installFakeAnimationFrame(): FakeAnimationFrame {
  const originalRequest = window.requestAnimationFrame;
  const originalCancel = window.cancelAnimationFrame;
  let queue = new Map<number, FrameRequestCallback>();
  let nextId = 1;
  let now = 0;

  window.requestAnimationFrame = (callback) => {
    const id = nextId++;
    queue.set(id, callback);
    return id;
  };
  window.cancelAnimationFrame = (id) => void queue.delete(id);

  return {
    nextFrame() {
      const due = queue;
      queue = new Map();
      now += 16;
      for (const callback of due.values()) callback(now);
    },
    pending: () => queue.size,
    restore() {
      window.requestAnimationFrame = originalRequest;
      window.cancelAnimationFrame = originalCancel;
    },
  };
}
