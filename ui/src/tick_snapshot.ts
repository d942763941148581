import type { StateSnapshot } from './snapshot';

// The shell leaves the last screenshot's thumbnail out of a tick when the
// page already got it (it is most of a tick and rarely changes). This puts
// it back from the snapshot the page holds, so everything past the bridge
// sees whole snapshots. Null when the thumbnail was left out and the page
// holds no thumbnail of that screenshot: only a fresh `get_state` can tell.
export function completeTick(tick: StateSnapshot, kept: StateSnapshot | null): StateSnapshot | null {
  const shot = tick.lastScreenshot;
  // Left out means missing; null is a screenshot without a preview.
  if (!shot || shot.thumbnailDataUrl !== undefined) return tick;
  const keptShot = kept?.lastScreenshot;
  if (!keptShot?.thumbnailDataUrl || keptShot.capturedAt !== shot.capturedAt) return null;
  return { ...tick, lastScreenshot: { ...shot, thumbnailDataUrl: keptShot.thumbnailDataUrl } };
}
