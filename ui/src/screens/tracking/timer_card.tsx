import type { Ref } from 'preact';
import { formatClock, formatShortDuration } from '../../format';
import { useCountedSeconds, useNow } from '../../hooks';
import { PauseIcon, PlayIcon, ShieldIcon, Spinner, StopIcon } from '../../icons';
import type { StateSnapshot } from '../../snapshot';
import type { Blocker } from '../../status_panels';

interface Props {
  snapshot: StateSnapshot;
  busy: boolean;
  blocker: Blocker;
  projectSelected: boolean;
  onMain: () => void;
  onTakeBreak: () => void;
  mainRef?: Ref<HTMLButtonElement>;
}

export function mainButtonLabel(running: boolean, onBreak: boolean, reviewNeeded: boolean): string {
  if (running) return 'Stop timer';
  if (onBreak) return 'Resume';
  if (reviewNeeded) return 'Review what Quorvel records';
  return 'Start timer';
}

export function TimerCard({ snapshot, busy, blocker, projectSelected, onMain, onTakeBreak, mainRef }: Props) {
  const running = snapshot.tracking;
  const onBreak = snapshot.onBreak;
  const reviewNeeded = snapshot.policy.requiresAcknowledgement;
  const now = useNow(onBreak !== null);
  const elapsed = useCountedSeconds(snapshot.elapsedSessionSeconds, running, snapshot);
  const today = useCountedSeconds(snapshot.todayTotalSeconds, running, snapshot);
  const breakSeconds = onBreak ? (now - Date.parse(onBreak.since)) / 1000 : 0;

  const caption = running ? 'Current session' : onBreak ? 'On break' : reviewNeeded ? 'Review needed' : 'Ready';
  const disabled = busy || (!running && (!projectSelected || blocker !== null));
  const label = mainButtonLabel(running, onBreak !== null, reviewNeeded);
  let icon = <PlayIcon />;
  if (busy) icon = <Spinner />;
  else if (running) icon = <StopIcon />;
  else if (reviewNeeded) icon = <ShieldIcon size={24} />;

  return (
    <section class="card timer" aria-labelledby="timer-caption">
      <div class="timer-text">
        <h2 id="timer-caption" class="caption">{caption}</h2>
        <p class="clock" data-testid="clock" role="timer" aria-live="off">
          {formatClock(onBreak ? breakSeconds : elapsed)}
        </p>
        <p class="today" data-testid="today">Today {formatShortDuration(today)}</p>
        {running && (
          <button type="button" class="button small secondary" title="Pauses all capture. Break time is not tracked."
            disabled={busy} onClick={onTakeBreak}>
            <PauseIcon />Take a break
          </button>
        )}
        {onBreak && <p class="hint">Nothing is recorded until you resume.</p>}
      </div>
      <button ref={mainRef} type="button" class={`main-button ${running ? 'stop' : 'go'}`} data-testid="main-button"
        aria-label={label} title={blocker === 'task' ? 'Choose a task first' : undefined} disabled={disabled}
        onClick={onMain}>
        {icon}
      </button>
    </section>
  );
}
