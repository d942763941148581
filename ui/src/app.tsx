import { useEffect, useState } from 'preact/hooks';
import { listen } from './bridge';
import { runCommand } from './command';
import type { CommandError } from './command_error';
import { signInStatus } from './sign_in_status';
import { TICK_EVENT, type StateSnapshot } from './snapshot';

const ICON_URL = './assets/icon.svg';

export function App() {
  const [snapshot, setSnapshot] = useState<StateSnapshot | null>(null);
  const [loadError, setLoadError] = useState<CommandError | null>(null);

  useEffect(() => {
    // Subscribe first: the shell drops ticks that nobody listens to.
    const stopListening = listen<StateSnapshot>(TICK_EVENT, (next) => {
      setSnapshot(next);
      setLoadError(null);
    });
    let mounted = true;
    runCommand<StateSnapshot>('get_state').then(
      (first) => mounted && setSnapshot(first),
      (error: CommandError) => mounted && setLoadError(error),
    );
    return () => {
      mounted = false;
      stopListening();
    };
  }, []);

  return (
    <div class="app" data-state-loaded={snapshot ? 'true' : undefined}>
      <header class="band">
        <img class="logo" src={ICON_URL} alt="" width={40} height={40} />
        <div>
          <h1>Quorvel</h1>
          <p class="tagline">Desktop Tracker · by Pembra</p>
        </div>
      </header>

      <main class="content">
        {loadError && (
          <p class="error" role="alert" data-testid="error">
            {loadError.message}
          </p>
        )}
        {snapshot ? (
          <p class="status" data-testid="signed-in-state">
            {signInStatus(snapshot)}
          </p>
        ) : (
          !loadError && <div class="spinner" role="status" aria-label="Loading" />
        )}
      </main>

      {snapshot && (
        <footer class="footer">
          <span data-testid="agent-version">Quorvel Desktop Tracker v{snapshot.agentVersion}</span> · by Pembra
        </footer>
      )}
    </div>
  );
}
