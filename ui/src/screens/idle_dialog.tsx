import { useRef } from 'preact/hooks';
import { formatShortDuration, formatTimeOfDay } from '../format';
import { useModalFocus } from '../hooks';
import { Spinner } from '../icons';
import type { IdleInfo } from '../snapshot';

interface Props {
  idle: IdleInfo;
  busy: boolean;
  onAnswer: (keep: boolean) => void;
}

// Modal while the core waits for a keep-or-discard answer; it has no way out
// but the two answers (or the automatic stop).
export function IdleDialog({ idle, busy, onAnswer }: Props) {
  const root = useRef<HTMLDivElement>(null);
  useModalFocus(root);
  return (
    <div class="overlay">
      <div ref={root} class="sheet dialog" role="alertdialog" aria-modal="true" aria-labelledby="idle-title"
        aria-describedby="idle-text" tabIndex={-1}>
        <h2 id="idle-title">You’ve been idle</h2>
        <p id="idle-text">
          No keyboard or mouse activity since {formatTimeOfDay(idle.idleSince)} ({formatShortDuration(idle.idleSeconds)}).
          Were you working?
        </p>
        <div class="dialog-actions">
          <button type="button" class="button secondary" disabled={busy} onClick={() => onAnswer(false)}>
            Discard idle time
          </button>
          <button type="button" class="button primary" disabled={busy} onClick={() => onAnswer(true)} data-autofocus>
            {busy && <Spinner />}Keep idle time
          </button>
        </div>
        <p class="footnote">
          The timer keeps running and uploads wait until you choose. If you don’t answer, the timer stops at{' '}
          {formatTimeOfDay(idle.autoStopAt)} and the idle time is not recorded.
        </p>
      </div>
    </div>
  );
}
