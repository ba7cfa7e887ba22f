// Programme elements found in the bytes of a guide whose encoding writes markup as ASCII does, so
// that only the programmes the guide keeps become text. A week's guide is mostly programmes outside
// the day kept, and text made of all of it is garbage that the engine of the web view collects
// late: hundreds of megabytes of it for a large guide.
import { keptTimes, type XmltvProgrammeReader } from "./xmltv.ts";

const LT = 0x3c;
const GT = 0x3e;
const SLASH = 0x2f;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;
const AMPERSAND = 0x26;
const NAME = [0x70, 0x72, 0x6f, 0x67, 0x72, 0x61, 0x6d, 0x6d, 0x65]; // "programme"
/** "<programme" and the byte after it: what may begin an element cut short at the end of a piece. */
const PARTIAL_START = NAME.length + 2;

/**
 * Encodings that write every ASCII character as its one byte and no other character with those
 * bytes. Decided by the encoding the label names, not by its spelling: "unicode" and "csunicode"
 * are UTF-16 too.
 */
export function writesMarkupAsAscii(encoding: string): boolean {
  return !/^utf-16|^iso-2022/.test(new TextDecoder(encoding).encoding);
}

const isSpace = (byte: number) => byte === 0x20 || byte === 0x09 || byte === 0x0a || byte === 0x0d;
// What may continue an element name in the reader's pattern: letters, digits, "_", ".", ":", "-".
const isNameByte = (byte: number) =>
  (byte >= 0x30 && byte <= 0x3a) || (byte >= 0x41 && byte <= 0x5a) || (byte >= 0x61 && byte <= 0x7a) || byte === 0x5f || byte === 0x2e || byte === 0x2d;
const lower = (byte: number) => (byte >= 0x41 && byte <= 0x5a ? byte + 0x20 : byte);

/** Whether "programme" (any case) stands at `at`. */
function nameAt(bytes: Uint8Array, at: number): boolean {
  for (let i = 0; i < NAME.length; i++) if (lower(bytes[at + i]!) !== NAME[i]) return false;
  return true;
}

/** Where the next "<programme" element begins at or after `from`, or -1. */
function elementStart(bytes: Uint8Array, from: number): number {
  for (let at = bytes.indexOf(LT, from); at >= 0; at = bytes.indexOf(LT, at + 1)) {
    if (at + 1 + NAME.length >= bytes.length) return -1;
    if (nameAt(bytes, at + 1) && !isNameByte(bytes[at + 1 + NAME.length]!)) return at;
  }
  return -1;
}

/** The end (after ">") of the first "</programme>" at or after `from`, or -1. */
function elementEnd(bytes: Uint8Array, from: number): number {
  for (let at = bytes.indexOf(LT, from); at >= 0; at = bytes.indexOf(LT, at + 1)) {
    if (at + 2 + NAME.length >= bytes.length) return -1;
    if (bytes[at + 1] === SLASH && nameAt(bytes, at + 2) && bytes[at + 2 + NAME.length] === GT) return at + 3 + NAME.length;
  }
  return -1;
}

/**
 * The value of a double-quoted attribute of the start tag between `from` and `to`, as ASCII text;
 * "" when absent. Undefined when the tag is one the reader must read as text to be sure of it.
 */
function attributeOf(bytes: Uint8Array, from: number, to: number, name: number[]): string | undefined {
  for (let at = from; at + name.length + 2 < to; at++) {
    if (!isSpace(bytes[at]!)) continue;
    let i = 0;
    while (i < name.length && bytes[at + 1 + i] === name[i]) i++;
    if (i < name.length || bytes[at + 1 + i] !== 0x3d || bytes[at + 2 + i] !== QUOTE) continue;
    const valueStart = at + 3 + i;
    const valueEnd = bytes.indexOf(QUOTE, valueStart);
    if (valueEnd < 0 || valueEnd >= to) return undefined;
    return String.fromCharCode(...bytes.subarray(valueStart, valueEnd));
  }
  return "";
}

const START = [0x73, 0x74, 0x61, 0x72, 0x74];
const STOP = [0x73, 0x74, 0x6f, 0x70];

/** Whether the element's start tag (after "<programme", up to ">") surely holds a programme outside the window. */
function surelyOutside(bytes: Uint8Array, from: number, to: number, reader: XmltvProgrammeReader): boolean {
  // Entities and single quotes are the reader's to resolve, and so are characters past ASCII: a
  // no-break space before a time is trimmed from the text, not from these bytes.
  for (let at = from; at < to; at++) if (bytes[at] === AMPERSAND || bytes[at] === APOSTROPHE || bytes[at]! >= 0x80) return false;
  const start = attributeOf(bytes, from, to, START);
  const stop = attributeOf(bytes, from, to, STOP);
  // An attribute not found here may still be found by the reader, after a space of another kind.
  if (!start || !stop) return false;
  return keptTimes(start, stop, reader.now, reader.end) === undefined;
}

/**
 * Hands the reader each whole programme element of the bytes pushed: those it keeps as text, the
 * others only counted. Holds no more between pieces than an element cut short by a piece's end.
 */
export class ProgrammeElementScanner {
  private carry: Uint8Array = new Uint8Array(0);
  private readonly decoder: TextDecoder;

  constructor(
    encoding: string,
    private readonly reader: XmltvProgrammeReader,
  ) {
    this.decoder = new TextDecoder(encoding);
  }

  push(piece: Uint8Array): void {
    const bytes = this.carry.length === 0 ? piece : concat(this.carry, piece);
    let from = 0;
    for (;;) {
      const start = elementStart(bytes, from);
      if (start < 0) {
        this.carry = bytes.slice(Math.max(from, bytes.length - PARTIAL_START));
        return;
      }
      const tagEnd = bytes.indexOf(GT, start);
      const end = tagEnd < 0 ? -1 : elementEnd(bytes, tagEnd + 1);
      if (end < 0) {
        this.carry = bytes.slice(start);
        return;
      }
      if (surelyOutside(bytes, start + 1 + NAME.length, tagEnd, this.reader)) this.reader.skipElement();
      else this.reader.push(this.decoder.decode(bytes.subarray(start, end)));
      from = end;
    }
  }
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  const joined = new Uint8Array(a.length + b.length);
  joined.set(a);
  joined.set(b, a.length);
  return joined;
}
