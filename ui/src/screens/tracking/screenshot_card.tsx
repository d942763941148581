import { formatTimeOfDay } from '../../format';
import { screenshotsPlanText } from '../../policy_text';
import type { AgentPolicy, LastScreenshot } from '../../snapshot';

export function ScreenshotCard({ shot, policy }: { shot: LastScreenshot | null; policy: AgentPolicy }) {
  return (
    <section class="card screenshot" aria-labelledby="screenshot-caption">
      <h2 id="screenshot-caption" class="caption">Last screenshot</h2>
      {shot ? (
        <div class="shot">
          {shot.thumbnailDataUrl ? (
            <img class="thumb" src={shot.thumbnailDataUrl} alt="Last screenshot" />
          ) : (
            <p class="thumb empty">Preview unavailable</p>
          )}
          <p class="small-text" data-testid="screenshot-meta">
            <span>{formatTimeOfDay(shot.capturedAt, true)}</span>
            {shot.blurred && <span class="tag">Blurred</span>}
            {shot.activeAppName && <span> {shot.activeAppName}</span>}
            {shot.monitorCount > 1 && <span> · {shot.monitorCount} monitors</span>}
          </p>
        </div>
      ) : (
        <p class="dashed" data-testid="screenshot-plan">{screenshotsPlanText(policy)}</p>
      )}
    </section>
  );
}
