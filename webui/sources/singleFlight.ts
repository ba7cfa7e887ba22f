// Operations that must not run twice at once: a call while one runs under the same key shares it.

export function singleFlight<T>(table: Map<string, Promise<T>>, key: string, run: () => Promise<T>): Promise<T> {
  const running = table.get(key);
  if (running) return running;
  const started = run().finally(() => {
    if (table.get(key) === started) table.delete(key);
  });
  table.set(key, started);
  return started;
}
