import { describe, expect, it } from 'vitest';
import type { LastScreenshot, StateSnapshot } from './snapshot';
import { tracking } from './test/snapshots';
import { completeTick } from './tick_snapshot';

const AT = '2027-01-15T09:04:00.000Z';
const shot = (over: Partial<LastScreenshot> = {}): LastScreenshot => ({
  capturedAt: AT, thumbnailDataUrl: 'data:image/webp;base64,AAAA', monitorCount: 1, activeAppName: 'Editor', blurred: false,
  ...over,
});
const withShot = (lastScreenshot: LastScreenshot | null): StateSnapshot => ({ ...tracking, lastScreenshot });
// What the shell sends when the page already got the thumbnail.
const leftOut = (over: Partial<LastScreenshot> = {}) => {
  const { thumbnailDataUrl: _, ...rest } = shot(over);
  return withShot(rest as LastScreenshot);
};

describe('completeTick', () => {
  it.each([
    { name: 'no screenshot', tick: withShot(null), kept: null },
    { name: 'a thumbnail carried', tick: withShot(shot({ thumbnailDataUrl: 'data:new' })), kept: withShot(shot()) },
    { name: 'a screenshot without preview', tick: withShot(shot({ thumbnailDataUrl: null })), kept: withShot(shot()) },
  ])('takes a tick with $name as it is', ({ tick, kept }) => {
    expect(completeTick(tick, kept)).toBe(tick);
  });

  it('puts the kept thumbnail back into a tick that left it out', () => {
    const tick = leftOut({ activeAppName: 'Terminal' });
    const whole = completeTick(tick, withShot(shot()));
    expect(whole).toEqual({ ...tick, lastScreenshot: shot({ activeAppName: 'Terminal' }) });
    expect(Object.keys(whole!.lastScreenshot!)).toHaveLength(5);
  });

  it.each([
    { name: 'no snapshot yet', kept: null },
    { name: 'no screenshot', kept: withShot(null) },
    { name: 'a screenshot without preview', kept: withShot(shot({ thumbnailDataUrl: null })) },
    { name: 'another screenshot', kept: withShot(shot({ capturedAt: '2027-01-15T08:58:00.000Z' })) },
  ])('cannot complete a tick that left the thumbnail out when the page holds $name', ({ kept }) => {
    expect(completeTick(leftOut(), kept)).toBeNull();
  });
});
