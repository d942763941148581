import { describe, expect, it } from 'vitest';
import {
  formatClock,
  formatHours,
  formatPercentage,
  formatRemaining,
  formatShortDuration,
  formatSlotLabel,
  formatTimeOfDay,
  plural,
} from './format';

describe('formatClock', () => {
  it.each([
    [0, '00:00:00'],
    [59.9, '00:00:59'],
    [61, '00:01:01'],
    [3600, '01:00:00'],
    [3 * 3600 + 25 * 60 + 7, '03:25:07'],
    [100 * 3600 + 1, '100:00:01'],
    [-5, '00:00:00'],
    [Number.NaN, '00:00:00'],
  ])('%s seconds → %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe('formatShortDuration', () => {
  it.each([
    [0, '0m'],
    [59, '0m'],
    [60, '1m'],
    [59 * 60 + 59, '59m'],
    [3600, '1h 00m'],
    [2 * 3600 + 5 * 60 + 30, '2h 05m'],
    [12 * 3600 + 45 * 60, '12h 45m'],
    [-30, '0m'],
  ])('%s seconds → %s', (seconds, text) => {
    expect(formatShortDuration(seconds)).toBe(text);
  });
});

describe('formatRemaining', () => {
  it.each([
    [0, 'under a minute'],
    [59, 'under a minute'],
    [60, '1 min'],
    [45 * 60 + 30, '45 min'],
    [3600, '1 h'],
    [3600 + 5 * 60, '1 h 5 min'],
    [2 * 3600 + 59, '2 h'],
    [-10, 'under a minute'],
  ])('%s seconds → %s', (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });
});

describe('formatHours', () => {
  it.each([
    [8 * 3600, '8 h'],
    [40 * 3600, '40 h'],
    [7.5 * 3600, '7.5 h'],
    [1200, '0.33 h'],
    [3600 + 1, '1 h'],
    [0, '0 h'],
    // Exact halves of a hundredth round up, as the core rounds them.
    [522, '0.15 h'],
    [3618, '1.01 h'],
    [4500, '1.25 h'],
  ])('%s seconds → %s', (seconds, text) => {
    expect(formatHours(seconds)).toBe(text);
  });
});

describe('times in a locale', () => {
  // Local wall time of the machine running the tests, so the expectations do
  // not depend on its time zone.
  const at = (hours: number, minutes: number, seconds = 0) => new Date(2027, 0, 15, hours, minutes, seconds).toISOString();

  it.each([
    { locale: 'en-GB', iso: at(14, 5, 9), plain: '14:05', withSeconds: '14:05:09' },
    { locale: 'en-US', iso: at(14, 5, 9), plain: '2:05 PM', withSeconds: '2:05:09 PM' },
    { locale: 'de-DE', iso: at(9, 30), plain: '9:30', withSeconds: '9:30:00' },
  ])('time of day in $locale', ({ locale, iso, plain, withSeconds }) => {
    expect(formatTimeOfDay(iso, false, locale).replace(/\u202f/g, ' ')).toBe(plain);
    expect(formatTimeOfDay(iso, true, locale).replace(/\u202f/g, ' ')).toBe(withSeconds);
  });

  it.each([
    { locale: 'en-GB', iso: at(14, 27, 40), label: '14:20–:30' },
    { locale: 'en-US', iso: at(14, 27, 40), label: '2:20–:30' },
    { locale: 'en-GB', iso: at(9, 50), label: '09:50–:00' },
    { locale: 'en-US', iso: at(0, 0), label: '12:00–:10' },
  ])('slot label of $iso in $locale is $label', ({ locale, iso, label }) => {
    expect(formatSlotLabel(iso, locale)).toBe(label);
  });

  it.each([null, undefined, '', 'not a time'])('shows nothing for %s', (iso) => {
    expect(formatTimeOfDay(iso)).toBe('');
    expect(formatSlotLabel(iso)).toBe('');
  });
});

describe('small words', () => {
  it.each([
    [0, '0 intervals'],
    [1, '1 interval'],
    [2, '2 intervals'],
  ])('plural of %s', (count, text) => {
    expect(plural(count, 'interval')).toBe(text);
  });

  it.each([
    [0, '0%'],
    [57, '57%'],
    [100, '100%'],
  ])('percentage %s', (value, text) => {
    expect(formatPercentage(value)).toBe(text);
  });
});
