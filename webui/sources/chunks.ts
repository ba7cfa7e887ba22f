// Long loops over catalogue data work in chunks and let the page answer input between them.

export const CATALOGUE_CHUNK_SIZE = 500;

export function yieldToEventLoop(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
