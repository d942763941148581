import { describe, expect, it } from 'vitest';
import { limitsLine, policyItems, screenshotsPlanText } from './policy_text';
import type { AgentPolicy } from './snapshot';
import { defaultPolicy } from './test/snapshots';

const detailOf = (policy: Partial<AgentPolicy>, title: string) =>
  policyItems({ ...defaultPolicy, ...policy }).find((item) => item.title === title)?.detail;

describe('policy list', () => {
  it('lists the six fixed items in order, with websites and limits only when they apply', () => {
    expect(policyItems(defaultPolicy).map((item) => item.title)).toEqual([
      'Time tracking', 'Screenshots', 'Keyboard & mouse', 'Apps', 'Window titles', 'Idle time',
    ]);
    expect(
      policyItems({ ...defaultPolicy, appTracking: 'APPS_AND_SITES', weeklyLimitSeconds: 40 * 3600 }).map((i) => i.title),
    ).toEqual(['Time tracking', 'Screenshots', 'Keyboard & mouse', 'Apps', 'Window titles', 'Idle time', 'Websites', 'Limits']);
  });

  it.each([
    { policy: { screenshotsPerSlot: 0, screenshotBlur: true }, text: 'No screenshots are taken.' },
    {
      policy: { screenshotsPerSlot: 1, screenshotsPerSlotMin: 1, screenshotBlur: true },
      text: '1 screenshot of every monitor in each 10-minute slot, at unpredictable moments. They are blurred on your computer before upload.',
    },
    {
      policy: { screenshotsPerSlot: 3, screenshotsPerSlotMin: 3, screenshotBlur: false },
      text: '3 screenshots of every monitor in each 10-minute slot, at unpredictable moments. They are not blurred.',
    },
    {
      policy: { screenshotsPerSlot: 3, screenshotsPerSlotMin: 1, screenshotBlur: false },
      text: '1 to 3 screenshots of every monitor in each 10-minute slot, at unpredictable moments. They are not blurred.',
    },
  ])('screenshots: $text', ({ policy, text }) => {
    expect(detailOf(policy, 'Screenshots')).toBe(text);
  });

  it.each([
    { title: 'Time tracking', policy: { trackingEnabled: true }, text: 'Time is recorded only while your timer is running.' },
    { title: 'Time tracking', policy: { trackingEnabled: false }, text: 'Time tracking is turned off for you.' },
    {
      title: 'Keyboard & mouse',
      policy: { recordActivity: true },
      text: 'Whether the keyboard or mouse was used in each second, and how many keys and clicks. Never which keys you typed.',
    },
    { title: 'Keyboard & mouse', policy: { recordActivity: false }, text: 'Keyboard and mouse activity is not recorded.' },
    { title: 'Apps', policy: { appTracking: 'OFF' as const }, text: 'Apps are not recorded.' },
    { title: 'Apps', policy: { appTracking: 'APPS' as const }, text: 'The apps you use while the timer runs, and for how long.' },
    {
      title: 'Apps',
      policy: { appTracking: 'APPS_AND_SITES' as const },
      text: 'The apps and websites you use while the timer runs, and for how long.',
    },
    { title: 'Window titles', policy: { captureWindowTitles: true }, text: 'The title of the window in front.' },
    { title: 'Window titles', policy: { captureWindowTitles: false }, text: 'Window titles are not recorded.' },
    { title: 'Idle time', policy: { idleTimeoutSeconds: null }, text: 'You are never asked about idle time.' },
    {
      title: 'Idle time',
      policy: { idleTimeoutSeconds: 90 },
      text: 'After 2 minutes without input you are asked whether to keep or discard the idle time.',
    },
    {
      title: 'Idle time',
      policy: { idleTimeoutSeconds: 600 },
      text: 'After 10 minutes without input you are asked whether to keep or discard the idle time.',
    },
    { title: 'Websites', policy: { appTracking: 'APPS_AND_SITES' as const, siteDetail: 'FULL_URL' as const }, text: 'Sites: full page address' },
    { title: 'Websites', policy: { appTracking: 'APPS_AND_SITES' as const, siteDetail: 'DOMAIN' as const }, text: 'Sites: domain only' },
  ])('$title: $text', ({ title, policy, text }) => {
    expect(detailOf(policy, title)).toBe(text);
  });

  it.each([
    { daily: null, weekly: null, line: null },
    { daily: 0, weekly: 0, line: null },
    { daily: 8 * 3600, weekly: null, line: 'Daily limit 8 h; the timer stops at the limit' },
    { daily: null, weekly: 37.5 * 3600, line: 'Weekly limit 37.5 h; the timer stops at the limit' },
    { daily: 8 * 3600, weekly: 40 * 3600, line: 'Daily limit 8 h, weekly limit 40 h; the timer stops at the limit' },
    { daily: 0, weekly: 40 * 3600, line: 'Weekly limit 40 h; the timer stops at the limit' },
  ])('limits line for daily $daily and weekly $weekly', ({ daily, weekly, line }) => {
    expect(limitsLine({ ...defaultPolicy, dailyLimitSeconds: daily, weeklyLimitSeconds: weekly })).toBe(line);
  });
});

describe('screenshot plan', () => {
  it.each([
    { policy: { screenshotsPerSlot: 0 }, text: 'Screenshots are off for you' },
    { policy: { screenshotsPerSlot: 2, screenshotsPerSlotMin: 2 }, text: 'Screenshots are taken at random moments while tracking (2 per 10 minutes)' },
    {
      policy: { screenshotsPerSlot: 3, screenshotsPerSlotMin: 1, screenshotBlur: true },
      text: 'Screenshots are taken at random moments while tracking (1–3 per 10 minutes, blurred)',
    },
  ])('$text', ({ policy, text }) => {
    expect(screenshotsPlanText({ ...defaultPolicy, ...policy })).toBe(text);
  });
});
