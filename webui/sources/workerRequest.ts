// One request to a worker started for it alone: the first reply or error settles the call and
// ends the worker, so no worker outlives its answer.

export const workersAvailable = () => typeof Worker !== "undefined";

interface WorkerAnswer {
  ok?: boolean;
  error?: unknown;
}

/**
 * Posts `message` to a new worker and answers `read` of an `ok` reply. A refusing reply fails with
 * its error text, else `replyFailure`; an error event with its message, else `eventFailure`.
 */
export function requestFromWorker<Reply extends WorkerAnswer, T>(
  startWorker: () => Worker,
  message: unknown,
  read: (reply: Reply) => T,
  replyFailure: string,
  eventFailure = replyFailure,
): Promise<T> {
  return new Promise((resolve, reject) => {
    const worker = startWorker();
    worker.onmessage = (event: MessageEvent<Reply>) => {
      worker.terminate();
      const reply = event.data;
      if (reply?.ok) resolve(read(reply));
      else reject(new Error(typeof reply?.error === "string" && reply.error ? reply.error : replyFailure));
    };
    worker.onerror = (event: ErrorEvent) => {
      worker.terminate();
      reject(new Error(event.message || eventFailure));
    };
    worker.postMessage(message);
  });
}
