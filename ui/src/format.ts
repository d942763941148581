// Display formats. Times take an optional locale so tests can pin one; the
// page passes none and so follows the user's locale.

const two = (n: number) => String(n).padStart(2, '0');
const wholeSeconds = (seconds: number) => Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));

// hours:minutes:seconds, each at least two digits.
export function formatClock(seconds: number): string {
  const s = wholeSeconds(seconds);
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

// "2h 05m" with whole hours, else "5m".
export function formatShortDuration(seconds: number): string {
  const s = wholeSeconds(seconds);
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  return hours > 0 ? `${hours}h ${two(minutes)}m` : `${minutes}m`;
}

function parseTime(iso: string | null | undefined): Date | null {
  if (!iso) return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Making a date formatter costs the web view about half a millisecond, and the
// page formats on every tick; one per locale and form is kept.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ''}|${JSON.stringify(options)}`;
  let made = formatters.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, made);
  }
  return made;
}

// The locale's time of day: numeric hour, two-digit minute, optionally seconds.
export function formatTimeOfDay(iso: string | null | undefined, withSeconds = false, locale?: string): string {
  const date = parseTime(iso);
  if (!date) return '';
  const options: Intl.DateTimeFormatOptions = { hour: 'numeric', minute: '2-digit' };
  if (withSeconds) options.second = '2-digit';
  return formatter(locale, options).format(date);
}

// "14:20–:30": the slot's hour as the locale writes it but without an AM/PM
// marker, then its ten minutes.
export function formatSlotLabel(iso: string | null | undefined, locale?: string): string {
  const date = parseTime(iso);
  if (!date) return '';
  const hour = formatter(locale, { hour: 'numeric' })
    .formatToParts(date)
    .find((part) => part.type === 'hour')?.value ?? String(date.getHours());
  const minute = Math.floor(date.getMinutes() / 10) * 10;
  return `${hour}:${two(minute)}–:${two((minute + 10) % 60)}`;
}

// Limits in hours: "8 h", "7.5 h", "0.33 h". Hundredths come from seconds / 36
// as the core counts them, so the page's "limit of" matches the stop notice:
// seconds / 3600 * 100 lands just under a half (522 s as 0.14 h, not 0.15 h).
export function formatHours(seconds: number): string {
  const shown = seconds % 3600 === 0 ? seconds / 3600 : Math.round(seconds / 36) / 100;
  return `${shown} h`;
}

// What is left of a limit: "under a minute", "45 min", "2 h", "1 h 5 min".
export function formatRemaining(seconds: number): string {
  const minutes = Math.floor(wholeSeconds(seconds) / 60);
  if (minutes === 0) return 'under a minute';
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest} min`;
  return rest > 0 ? `${hours} h ${rest} min` : `${hours} h`;
}

export function formatPercentage(percent: number): string {
  return `${Math.round(percent)}%`;
}

// Countable nouns that take a plain "s": "1 interval", "3 intervals".
export function plural(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}
