export const FNV1A_OFFSET_BASIS = 2166136261;
const FNV1A_PRIME = 16777619;

/**
 * One 32-bit FNV-1a step over a value's text, fed UTF-16 code units (so ASCII text hashes as its
 * bytes would). Absent and null add nothing; chain values through one running hash.
 */
export function fnv1aUpdate(hash: number, value: unknown): number {
  const text = value === undefined || value === null ? "" : String(value);
  let h = hash >>> 0;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, FNV1A_PRIME) >>> 0;
  }
  return h >>> 0;
}

const FNV1A64_OFFSET_BASIS = 0xcbf29ce484222325n;
const FNV1A64_PRIME = 0x100000001b3n;
const MASK64 = 0xffffffffffffffffn;

/** The 64-bit FNV-1a hash of the texts, fed like `fnv1aUpdate` with a NUL between them. */
export function fnv1a64(parts: readonly string[]): bigint {
  let h = FNV1A64_OFFSET_BASIS;
  parts.forEach((text, at) => {
    if (at > 0) h = (h * FNV1A64_PRIME) & MASK64;
    for (let i = 0; i < text.length; i++) {
      h ^= BigInt(text.charCodeAt(i));
      h = (h * FNV1A64_PRIME) & MASK64;
    }
  });
  return h;
}
