// The version rule of the self-update: forgiving of "v" prefixes, short cores and stray text, so
// that whatever the manifest writes compares sensibly with the running version.

interface ParsedVersion {
  core: number[];
  preRelease: string[];
}

function parseVersion(text: string): ParsedVersion {
  let rest = text.trim();
  if (rest.startsWith("v") || rest.startsWith("V")) rest = rest.slice(1);
  const [core = "", preRelease = ""] = rest.split("-", 2);
  return {
    core: core.split(".").map((piece) => Number(/^\d+/.exec(piece)?.[0] ?? 0)),
    preRelease: preRelease === "" ? [] : preRelease.split("."),
  };
}

const digitsOnly = /^\d+$/;

/** Negative when `a` is older than `b`, 0 when they are equal, positive when `a` is newer. */
export function compareVersions(a: string, b: string): number {
  const left = parseVersion(a);
  const right = parseVersion(b);
  const length = Math.max(left.core.length, right.core.length, 3);
  for (let i = 0; i < length; i++) {
    const difference = (left.core[i] ?? 0) - (right.core[i] ?? 0);
    if (difference !== 0) return difference;
  }
  if (left.preRelease.length === 0 || right.preRelease.length === 0) {
    if (left.preRelease.length === right.preRelease.length) return 0;
    // A release is newer than any of its pre-releases.
    return left.preRelease.length === 0 ? 1 : -1;
  }
  for (let i = 0; i < Math.max(left.preRelease.length, right.preRelease.length); i++) {
    const x = left.preRelease[i];
    const y = right.preRelease[i];
    if (x === undefined) return -1;
    if (y === undefined) return 1;
    if (digitsOnly.test(x) && digitsOnly.test(y) && Number(x) !== Number(y)) return Number(x) - Number(y);
    if (x !== y) return x.localeCompare(y);
  }
  return 0;
}
