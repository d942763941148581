import { formatPercentage, formatSlotLabel } from '../../format';
import { KeyboardIcon, MouseIcon } from '../../icons';
import type { CurrentSlot, InputMonitoring } from '../../snapshot';

export function activityLevel(percent: number): 'high' | 'medium' | 'low' {
  if (percent >= 60) return 'high';
  if (percent >= 30) return 'medium';
  return 'low';
}

export function ActivityCard({ slot, input }: { slot: CurrentSlot | null; input: InputMonitoring }) {
  const tracked = slot?.activityTracked ?? false;
  const percent = slot && tracked ? slot.activityPercentage : null;
  let barClass = 'bar-fill';
  let width = '0%';
  if (slot && !tracked) {
    barClass += ' untracked';
    width = '100%';
  } else if (percent !== null) {
    barClass += ` ${activityLevel(percent)}`;
    width = `${Math.min(100, Math.max(0, percent))}%`;
  }

  // Texts as whole, non-empty strings: Preact writes an empty or a zero text
  // child again on every draw, and every tick draws this card.
  let line = 'Start the timer to measure activity';
  if (slot && tracked) line = `${slot.activeSeconds}/${slot.segmentSeconds}s active`;
  else if (slot) line = input.error ? 'Activity is not measured on this desktop' : 'Activity not recorded by your organisation';
  const counts = input.countsMeasured;

  return (
    <section class="card activity" aria-labelledby="activity-caption">
      <div class="row">
        <h2 id="activity-caption" class="caption">
          {slot ? `10-min activity · ${formatSlotLabel(slot.slotStartedAt)}` : '10-min activity'}
        </h2>
        <span class="percent" data-testid="activity-percent">{percent === null ? '—' : formatPercentage(percent)}</span>
      </div>
      <div class="bar" aria-hidden="true"><div class={barClass} style={{ width }} /></div>
      <div class="row small-text">
        <span data-testid="activity-line">{line}</span>
        {slot && tracked && !counts && <span class="counts" data-testid="activity-counts">No key or click counts on this desktop</span>}
        {slot && tracked && counts && (
          <span class="counts" data-testid="activity-counts">
            <span><KeyboardIcon />{String(slot.keystrokesCount)}<span class="sr-only"> keystrokes</span></span>
            <span><MouseIcon />{String(slot.mouseClicksCount)}<span class="sr-only"> clicks</span></span>
          </span>
        )}
      </div>
    </section>
  );
}
