import { useEffect, useRef, useState } from 'preact/hooks';
import { commands, openLink } from '../commands';
import type { CommandError } from '../command_error';
import { useModalFocus } from '../hooks';
import { CloseIcon, ShieldIcon, Spinner } from '../icons';
import { policyItems } from '../policy_text';
import type { StateSnapshot } from '../snapshot';

export const POLICY_TITLE = 'What Quorvel records';
const RETENTION_DAYS = 180;

interface Props {
  snapshot: StateSnapshot;
  onSnapshot: (next: StateSnapshot) => void;
  onClose: () => void;
  // Another overlay sits above this one.
  covered?: boolean;
}

export function dashboardUrl(apiBase: string): string {
  return `${apiBase.replace(/\/+$/, '')}/me/tracking`;
}

export function PolicyScreen({ snapshot, onSnapshot, onClose, covered = false }: Props) {
  const [shownVersion, setShownVersion] = useState<string | null | undefined>(undefined);
  const [changedWhileOpen, setChangedWhileOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  // An acceptance answers with a newer state than a refresh still under way.
  const acceptStarted = useRef(false);

  const policy = snapshot.policy;
  const mustAccept = policy.requiresAcknowledgement;
  const version = shownVersion === undefined ? policy.version : shownVersion;
  const organisation = snapshot.user?.organizationName || 'your organisation';
  useModalFocus(root, mustAccept ? undefined : onClose);

  useEffect(() => {
    let open = true;
    commands.refreshPolicy().then(
      (next) => {
        if (!open || acceptStarted.current) return;
        onSnapshot(next);
        setShownVersion(next.policy.version);
      },
      () => {}, // the screen still shows the policy the page has
    );
    return () => {
      open = false;
    };
  }, []);

  const accept = async () => {
    if (!version) return;
    acceptStarted.current = true;
    setBusy(true);
    setError(null);
    try {
      const next = await commands.acknowledgePolicy(version);
      onSnapshot(next);
      if (!next.policy.requiresAcknowledgement) onClose();
    } catch (failure) {
      const commandError = failure as CommandError;
      setError(commandError.message);
      if (commandError.code === 'POLICY_CHANGED') {
        try {
          const fresh = await commands.getState();
          onSnapshot(fresh);
          setShownVersion(fresh.policy.version);
          setChangedWhileOpen(true);
        } catch {
          // the message above already asks the user to review again
        }
      }
    } finally {
      setBusy(false);
    }
  };

  const openDashboard = (event: Event) => {
    event.preventDefault();
    if (!snapshot.apiBase) return;
    openLink(dashboardUrl(snapshot.apiBase)).catch((failure: CommandError) => setError(failure.message));
  };

  return (
    <div class="overlay" inert={covered}>
      <div ref={root} class="sheet policy" role="dialog" aria-modal="true" aria-labelledby="policy-title" tabIndex={-1}>
        <header class="sheet-header">
          <ShieldIcon size={20} />
          <h2 id="policy-title">{POLICY_TITLE}</h2>
          {!mustAccept && (
            <button type="button" class="icon-button" aria-label="Close" title="Close" onClick={onClose}>
              <CloseIcon />
            </button>
          )}
        </header>
        <div class="sheet-body">
          {mustAccept && (
            <p class="box info">
              {policy.acknowledgedVersion
                ? 'Your organisation changed what Quorvel records. Please review the changes and accept them before your next session.'
                : `Before you start, here is exactly what ${organisation} records while your timer runs.`}
            </p>
          )}
          {(changedWhileOpen || version !== policy.version) && (
            <p class="box warn">The policy was updated while this screen was open. The list below shows the new version.</p>
          )}
          <dl class="policy-list">
            {policyItems(policy.policy).map((item) => (
              <div class="policy-item" key={item.title}>
                <dt>{item.title}</dt>
                <dd>{item.detail}</dd>
              </div>
            ))}
          </dl>
          <section class="policy-fixed">
            <h3 class="caption">Who can see it</h3>
            <p>
              Your organisation's admins, and managers of the projects you work on, can see your time, activity, apps and
              screenshots. You can always see your own data in the Quorvel dashboard.
            </p>
            <h3 class="caption">How long it is kept</h3>
            <p>
              Screenshots are kept for {RETENTION_DAYS} days. Your tracked time is kept as a work record while your
              organisation uses Quorvel.
            </p>
            <h3 class="caption">Never recorded</h3>
            <p>The content of what you type, your clipboard, your webcam or microphone, or anything while the timer is stopped.</p>
            {snapshot.apiBase && (
              <a class="link" href={dashboardUrl(snapshot.apiBase)} onClick={openDashboard}>
                Open My Tracking in the dashboard
              </a>
            )}
          </section>
          {error && <p class="box error" role="alert">{error}</p>}
        </div>
        <footer class="sheet-footer">
          {mustAccept ? (
            <>
              <button type="button" class="button primary wide" disabled={busy || !version} onClick={accept}>
                {busy && <Spinner />}I understand — accept
              </button>
              <p class="hint">
                {snapshot.tracking
                  ? 'Your current session continues under the previous rules.'
                  : 'You can start the timer after you accept.'}
              </p>
              <button type="button" class="link" onClick={onClose}>Not now</button>
            </>
          ) : (
            <button type="button" class="button secondary wide" onClick={onClose}>Close</button>
          )}
        </footer>
      </div>
    </div>
  );
}
