import { formatPercentage, formatSlotLabel } from '../../format';
import { KeyboardIcon, MouseIcon } from '../../icons';
import type { CurrentSlot } from '../../snapshot';

export function activityLevel(percent: number): 'high' | 'medium' | 'low' {
  if (percent >= 60) return 'high';
  if (percent >= 30) return 'medium';
  return 'low';
}

export function ActivityCard({ slot }: { slot: CurrentSlot | null }) {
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
  if (slot) line = tracked ? `${slot.activeSeconds}/${slot.segmentSeconds}s active` : 'Activity not recorded by your organisation';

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
        {slot && tracked && (
          <span class="counts">
            <span><KeyboardIcon />{String(slot.keystrokesCount)}<span class="sr-only"> keystrokes</span></span>
            <span><MouseIcon />{String(slot.mouseClicksCount)}<span class="sr-only"> clicks</span></span>
          </span>
        )}
      </div>
    </section>
  );
}
