import { SignOutIcon, ShieldIcon, MoonIcon, SunIcon, Spinner, LOGO_URL } from '../../icons';
import { syncChip } from '../../status_panels';
import type { StateSnapshot } from '../../snapshot';
import type { Theme } from '../../page_storage';

interface Props {
  snapshot: StateSnapshot;
  busy: boolean;
  theme: Theme;
  onSyncNow: () => void;
  onOpenPolicy: () => void;
  onToggleTheme: () => void;
  onSignOut: () => void;
}

export function SyncChip({ snapshot, busy, onSyncNow }: Pick<Props, 'snapshot' | 'busy' | 'onSyncNow'>) {
  const chip = syncChip(snapshot);
  if (chip.kind === 'syncing') {
    return <span class="chip syncing" data-testid="sync-chip"><Spinner />{chip.label}</span>;
  }
  if (chip.kind === 'synced') {
    return <span class="chip synced" data-testid="sync-chip" title={chip.tooltip ?? undefined}>{chip.label}</span>;
  }
  return (
    <button type="button" class={`chip ${chip.kind}`} data-testid="sync-chip" title={chip.tooltip} disabled={busy}
      onClick={onSyncNow}>
      {chip.label}
    </button>
  );
}

export function TrackingHeader(props: Props) {
  const { snapshot, theme } = props;
  return (
    <header class="top">
      <img class="logo" src={LOGO_URL} alt="" width={32} height={32} />
      <div class="who">
        <h1 class="who-name">{snapshot.user?.name}</h1>
        <p class="who-org">{snapshot.user?.organizationName}</p>
      </div>
      <SyncChip {...props} />
      <button type="button" class="icon-button" title="What Quorvel records" aria-label="What Quorvel records"
        onClick={props.onOpenPolicy}>
        <ShieldIcon />
      </button>
      <button type="button" class="icon-button" title="Toggle theme" aria-label="Toggle theme"
        aria-pressed={theme === 'dark'} onClick={props.onToggleTheme}>
        {theme === 'dark' ? <SunIcon /> : <MoonIcon />}
      </button>
      <button type="button" class="icon-button" title="Sign out (queued data stays on this device)"
        aria-label="Sign out (queued data stays on this device)" disabled={props.busy} onClick={props.onSignOut}>
        <SignOutIcon />
      </button>
    </header>
  );
}
