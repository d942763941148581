import { useEffect, useRef, useState } from 'preact/hooks';
import { listen } from './bridge';
import { commands } from './commands';
import type { CommandError } from './command_error';
import { SignInScreen } from './screens/sign_in';
import { TrackingScreen } from './screens/tracking/tracking_screen';
import { TICK_EVENT, type StateSnapshot } from './snapshot';
import { completeTick } from './tick_snapshot';

export function expiredReason(snapshot: StateSnapshot): string {
  const runningTimer = snapshot.tracking ? ' — the timer is still running' : '';
  return `Your session expired. Sign in again to keep syncing${runningTimer}.`;
}

// The loading spinner stays hidden this long: the first snapshot usually
// comes sooner, and nothing then animates before the window's first paint,
// which is slow to start on a machine drawing without a GPU.
export const SPINNER_DELAY_MS = 400;

export function App() {
  const [snapshot, setSnapshot] = useState<StateSnapshot | null>(null);
  const [loadError, setLoadError] = useState<CommandError | null>(null);
  const [slowStart, setSlowStart] = useState(false);

  const kept = useRef<StateSnapshot | null>(null);
  const refetching = useRef(false);

  const take = (next: StateSnapshot) => {
    kept.current = next;
    setSnapshot(next);
    setLoadError(null);
  };

  useEffect(() => {
    let mounted = true;
    const onTick = (tick: StateSnapshot) => {
      const whole = completeTick(tick, kept.current);
      if (whole) {
        take(whole);
        return;
      }
      // A thumbnail the page never got: the next whole state brings it.
      if (refetching.current) return;
      refetching.current = true;
      commands.getState().then(
        (state) => mounted && take(state),
        () => {},
      ).finally(() => {
        refetching.current = false;
      });
    };
    // Subscribe first: the shell drops ticks that nobody listens to.
    const stopListening = listen<StateSnapshot>(TICK_EVENT, onTick);
    commands.getState().then(
      (first) => mounted && take(first),
      (error: CommandError) => mounted && setLoadError(error),
    );
    const spinnerTimer = setTimeout(() => setSlowStart(true), SPINNER_DELAY_MS);
    // Back online: queued work should not wait for the next upload pass.
    const onOnline = () => void commands.syncNow().catch(() => {});
    window.addEventListener('online', onOnline);
    return () => {
      mounted = false;
      clearTimeout(spinnerTimer);
      stopListening();
      window.removeEventListener('online', onOnline);
    };
  }, []);

  let screen;
  if (!snapshot) {
    screen = loadError ? (
      <main class="content centred">
        <p class="box error" role="alert" data-testid="error">{loadError.message}</p>
      </main>
    ) : (
      <main class="content centred">
        <div class={slowStart ? 'spinner' : 'spinner waiting'} role="status" aria-label="Loading" />
      </main>
    );
  } else if (!snapshot.signedIn || !snapshot.user) {
    screen = <SignInScreen key="sign-in" snapshot={snapshot} onSnapshot={take} reason={null} />;
  } else if (snapshot.sync.authExpired) {
    screen = <SignInScreen key="sign-in" snapshot={snapshot} onSnapshot={take} reason={expiredReason(snapshot)} />;
  } else {
    screen = <TrackingScreen key="tracking" snapshot={snapshot} onSnapshot={take} />;
  }

  return (
    <div class="app" data-state-loaded={snapshot ? 'true' : undefined}>
      {screen}
    </div>
  );
}
