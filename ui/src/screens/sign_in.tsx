import { useEffect, useRef, useState } from 'preact/hooks';
import { commands, openLink } from '../commands';
import type { CommandError } from '../command_error';
import { GlobeIcon, LOGO_URL, ServerIcon, Spinner } from '../icons';
import { initialServerUrl, SERVER_KEY, writeSetting } from '../page_storage';
import type { StateSnapshot } from '../snapshot';

export const SIGNED_OUT_TEXT = 'Not signed in';

interface Props {
  snapshot: StateSnapshot;
  onSnapshot: (next: StateSnapshot) => void;
  // Why the user must sign in (again); null on a plain first sign-in.
  reason: string | null;
}

export function SignInScreen({ snapshot, onSnapshot, reason }: Props) {
  const [serverUrl, setServerUrl] = useState(initialServerUrl);
  const [serverOpen, setServerOpen] = useState(false);
  const [mode, setMode] = useState<'browser' | 'password'>('browser');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const emailField = useRef<HTMLInputElement>(null);
  const serverField = useRef<HTMLInputElement>(null);
  const serverOpenedByUser = useRef(false);

  useEffect(() => {
    if (mode === 'password') emailField.current?.focus();
  }, [mode]);
  useEffect(() => {
    if (serverOpen && serverOpenedByUser.current) serverField.current?.focus();
  }, [serverOpen]);

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError((failure as CommandError).message);
    } finally {
      setBusy(false);
    }
  };

  const signInWithBrowser = (event: Event) => {
    event.preventDefault();
    void run(async () => {
      const next = await commands.startDeviceLink(serverUrl);
      writeSetting(SERVER_KEY, serverUrl);
      onSnapshot(next);
      if (next.deviceLink) await openLink(next.deviceLink.verificationUriComplete);
    });
  };

  const signInWithPassword = (event: Event) => {
    event.preventDefault();
    void run(async () => {
      const next = await commands.login(serverUrl, email, password);
      writeSetting(SERVER_KEY, serverUrl);
      onSnapshot(next);
    });
  };

  const cancelDeviceLink = () => void run(async () => onSnapshot(await commands.cancelDeviceLink()));
  const openAgain = (url: string) => void run(() => openLink(url));

  // A text field, not a URL one: the browser's own check would refuse an
  // address without a scheme with its generic text before the core could say why.
  const serverControl = serverOpen ? (
    <label class="field">
      <span class="field-label">Server URL</span>
      <input ref={serverField} type="text" inputMode="url" value={serverUrl} autoComplete="url" spellcheck={false}
        onInput={(e) => setServerUrl(e.currentTarget.value)} />
    </label>
  ) : (
    <button type="button" class="link server-link" title="Server URL" aria-label={`Server URL: ${serverUrl}`}
      onClick={() => {
        serverOpenedByUser.current = true;
        setServerOpen(true);
      }}>
      <ServerIcon />
      <span>{serverUrl}</span>
    </button>
  );

  const link = snapshot.deviceLink;
  let body;
  if (link && link.status === 'PENDING') {
    body = (
      <section class="device-code" aria-labelledby="device-code-caption">
        <h3 id="device-code-caption" class="caption">Confirm this code in your browser</h3>
        <p class="user-code" data-testid="user-code">{link.userCode}</p>
        <p class="waiting"><Spinner />Waiting for you to confirm…</p>
        <button type="button" class="button secondary" onClick={() => openAgain(link.verificationUriComplete)}>
          Open the browser again
        </button>
        <p class="hint">Or go to {link.verificationUri} and enter the code.</p>
        <button type="button" class="link" onClick={cancelDeviceLink} disabled={busy}>Cancel</button>
      </section>
    );
  } else if (mode === 'browser') {
    body = (
      <form class="sign-in-form" onSubmit={signInWithBrowser}>
        {link?.message && <p class="box warn" data-testid="device-link-message">{link.message}</p>}
        <button type="submit" class="button primary wide" disabled={busy}>
          {busy ? <Spinner /> : <GlobeIcon />}
          Sign in with your browser
        </button>
        <p class="hint">Quorvel opens your browser. Confirm the code there; two-factor sign-in works as usual.</p>
        {serverControl}
        <button type="button" class="link" onClick={() => setMode('password')}>Sign in with a password instead</button>
      </form>
    );
  } else {
    body = (
      <form class="sign-in-form" onSubmit={signInWithPassword}>
        <label class="field">
          <span class="sr-only">E-mail</span>
          <input ref={emailField} type="email" required placeholder="you@company.com" autoComplete="username"
            value={email} onInput={(e) => setEmail(e.currentTarget.value)} />
        </label>
        <label class="field">
          <span class="sr-only">Password</span>
          <input type="password" required placeholder="Password" autoComplete="current-password"
            value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
        </label>
        {serverControl}
        <button type="submit" class="button primary wide" disabled={busy}>
          {busy && <Spinner />}
          Sign in
        </button>
        <p class="hint">Accounts with two-factor authentication sign in with the browser.</p>
        <button type="button" class="link" onClick={() => setMode('browser')}>Sign in with your browser instead</button>
      </form>
    );
  }

  return (
    <div class="sign-in">
      <header class="band">
        <img class="logo" src={LOGO_URL} alt="" width={40} height={40} />
        <div>
          <p class="band-title">Quorvel</p>
          <p class="tagline">Desktop Tracker · by Pembra</p>
        </div>
      </header>
      <main class="content">
        <h1 class="heading">Sign in</h1>
        <p class="subtitle" data-testid={reason ? 'signed-in-state' : undefined}>
          {reason ?? 'Use your Quorvel work account.'}
        </p>
        {body}
        {error && <p class="box error" role="alert" data-testid="sign-in-error">{error}</p>}
      </main>
      <footer class="footer">
        {!reason && <p data-testid="signed-in-state">{SIGNED_OUT_TEXT}</p>}
        <p data-testid="agent-version">Quorvel Desktop Tracker v{snapshot.agentVersion}</p>
      </footer>
    </div>
  );
}
