// Running times and dates of catalogue items as the film, series and search pages show them.
// Nothing here fails: text that cannot be read is answered unchanged, empty input answers nothing.

/** "{h}h {m}m", or "{m}m" below an hour. */
export function formatMinutes(minutes: number): string | undefined {
  if (!Number.isFinite(minutes) || minutes <= 0) return undefined;
  const total = Math.round(minutes);
  const hours = Math.floor(total / 60);
  const rest = total % 60;
  return hours > 0 ? `${hours}h ${rest}m` : `${rest}m`;
}

/** A running time of unknown format: minutes, unless it looks like hours. */
export function formatRunTime(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  const text = String(value).trim();
  if (text === "") return undefined;
  if (/[a-z]/i.test(text)) return text;

  if (text.includes(":")) {
    const pieces = text.split(":").map((piece) => Number.parseInt(piece, 10));
    if (pieces.every((n) => !Number.isNaN(n))) {
      const [a = 0, b = 0] = pieces;
      if (pieces.length === 3) return formatMinutes(a * 60 + b);
      if (pieces.length === 2) return formatMinutes(a <= 12 && b <= 59 ? a * 60 + b : a);
    }
  }

  const hoursAndMinutes = /^(\d{1,2})[.,](\d{2})$/.exec(text);
  if (hoursAndMinutes) {
    const h = Number(hoursAndMinutes[1]);
    const m = Number(hoursAndMinutes[2]);
    if (h > 0 && h <= 12 && m <= 59) return formatMinutes(h * 60 + m);
  }

  const digits = text.replace(/[^\d.]/g, "");
  const number = digits === "" ? Number.NaN : Number(digits);
  if (Number.isNaN(number) || number <= 0) return text;
  if (!Number.isInteger(number) && number <= 12) return formatMinutes(number * 60);
  return formatMinutes(number);
}

/** The date in the user's locale with the long month name, the day and the year. */
export function formatLongDate(date: Date): string {
  return date.toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
}

function longDateOr(date: Date, text: string): string {
  return Number.isNaN(date.getTime()) ? text : formatLongDate(date);
}

export function formatReleaseDate(text: string | null | undefined): string | undefined {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return undefined;
  const leading = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(trimmed);
  const date = leading
    ? new Date(Number(leading[1]), Number(leading[2]) - 1, Number(leading[3]))
    : new Date(trimmed);
  return longDateOr(date, trimmed);
}

/** An added date: 13 digits are milliseconds since 1970, 10 digits seconds, else a date text. */
export function formatAddedDate(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  const trimmed = String(value).trim();
  if (trimmed === "") return undefined;
  let date: Date;
  if (/^\d{13}$/.test(trimmed)) date = new Date(Number(trimmed));
  else if (/^\d{10}$/.test(trimmed)) date = new Date(Number(trimmed) * 1000);
  else date = new Date(trimmed);
  return longDateOr(date, trimmed);
}
