import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import { formatTimeOfDay } from '../format';
import { TICK_EVENT, type StateSnapshot } from '../snapshot';
import { installFakeBridge, openedLinks, removeFakeBridge, responder, type CommandRequest } from '../test/fake_bridge';
import { defaultPolicy, signedIn, tracking, withPatch } from '../test/snapshots';

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const LOADING = ['get_state', 'list_projects', 'last_selection', 'refresh_policy'];
const sent = (requests: CommandRequest[]) => requests.filter((r) => !LOADING.includes(r.cmd));
const tick = (snapshot: StateSnapshot) => act(() => window.__quorvelEmit?.(TICK_EVENT, snapshot));

async function show(first: StateSnapshot, table: Parameters<typeof responder>[0] = {}) {
  const requests = installFakeBridge(
    responder({ get_state: { ok: first }, list_projects: { ok: [{ id: 'p1', name: 'Website', color: '#000', status: 'ACTIVE' }] }, last_selection: { ok: null }, refresh_policy: { ok: first }, ...table }),
  );
  render(<App />);
  await screen.findByTestId('main-button');
  return requests;
}

const needsAck = (base: StateSnapshot, acknowledgedVersion: string | null) =>
  withPatch(base, { policy: { version: 'v8', requiresAcknowledgement: true, acknowledgedVersion } });
const policyDialog = () => screen.getByRole('dialog', { name: 'What Quorvel records' });

describe('policy screen', () => {
  it('opens by itself while acknowledgement is required and the timer is stopped', async () => {
    const first = needsAck(signedIn, null);
    const requests = await show(first);
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.filter((r) => r.cmd === 'refresh_policy')).toHaveLength(1));
    expect(within(dialog).getByText('Before you start, here is exactly what Example Works records while your timer runs.')).toBeDefined();
    expect(within(dialog).queryByRole('button', { name: 'Close' })).toBeNull();
    expect(within(dialog).getByText('You can start the timer after you accept.')).toBeDefined();
    expect(within(dialog).getByText('Time tracking')).toBeDefined();
    expect(within(dialog).getByText('Screenshots are kept for 180 days. Your tracked time is kept as a work record while your organisation uses Quorvel.', { normalizer: (t) => t.replace(/\s+/g, ' ').trim() })).toBeDefined();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Not now' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    tick(first); // "Not now" holds until something changes
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Review needed')).toBeDefined();
    const main = screen.getByTestId('main-button') as HTMLButtonElement;
    await waitFor(() => expect(main.disabled).toBe(false));
    expect(main.getAttribute('aria-label')).toBe('Review what Quorvel records');
    fireEvent.click(main);
    expect(policyDialog()).toBeDefined();
    expect(sent(requests)).toEqual([]);
  });

  it('accepts the version shown and closes', async () => {
    const first = needsAck(signedIn, 'v7');
    const accepted = withPatch(signedIn, { policy: { version: 'v8', acknowledgedVersion: 'v8' } });
    const requests = await show(first, { acknowledge_policy: { ok: accepted } });
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.some((r) => r.cmd === 'refresh_policy')).toBe(true));
    expect(within(dialog).getByText('Your organisation changed what Quorvel records. Please review the changes and accept them before your next session.')).toBeDefined();

    fireEvent.click(within(dialog).getByRole('button', { name: 'I understand — accept' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent(requests)).toEqual([{ cmd: 'acknowledge_policy', args: { policyVersion: 'v8' } }]);
    expect(screen.getByTestId('main-button').getAttribute('aria-label')).toBe('Start timer');
  });

  it('ignores a refresh that answers after an acceptance was tried', async () => {
    const first = needsAck(signedIn, 'v7');
    const moved = withPatch(first, { policy: { version: 'v9' } });
    let refreshed: (envelope: unknown) => void = () => {};
    let tried = false;
    const requests = await show(first, {
      refresh_policy: () => new Promise((resolve) => (refreshed = resolve)),
      acknowledge_policy: () => {
        tried = true;
        return { error: { code: 'POLICY_CHANGED', message: 'The policy changed while you were reviewing it. Please review the updated version.' } };
      },
      get_state: () => ({ ok: tried ? moved : first }),
    });
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.some((r) => r.cmd === 'refresh_policy')).toBe(true));
    fireEvent.click(within(dialog).getByRole('button', { name: 'I understand — accept' }));
    await within(dialog).findByText(/updated while this screen was open/);

    refreshed({ ok: first }); // the stale answer to the opening refresh
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    fireEvent.click(within(dialog).getByRole('button', { name: 'I understand — accept' }));
    await waitFor(() => expect(requests.filter((r) => r.cmd === 'acknowledge_policy')).toHaveLength(2));
    expect(requests.filter((r) => r.cmd === 'acknowledge_policy').map((r) => r.args)).toEqual([
      { policyVersion: 'v8' },
      { policyVersion: 'v9' },
    ]);
  });

  it('after POLICY_CHANGED stays open, says the policy moved and accepts the new version next', async () => {
    const first = needsAck(signedIn, 'v7');
    const moved = withPatch(first, { policy: { version: 'v9', policy: { screenshotsPerSlot: 0 } } });
    let acks = 0;
    const requests = await show(first, {
      acknowledge_policy: () =>
        ++acks === 1
          ? { error: { code: 'POLICY_CHANGED', message: 'The policy changed while you were reviewing it. Please review the updated version.' } }
          : { ok: withPatch(moved, { policy: { requiresAcknowledgement: false, acknowledgedVersion: 'v9' } }) },
      get_state: () => ({ ok: acks === 0 ? first : moved }),
    });
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.some((r) => r.cmd === 'refresh_policy')).toBe(true));
    expect(within(dialog).queryByText(/updated while this screen was open/)).toBeNull();

    fireEvent.click(within(dialog).getByRole('button', { name: 'I understand — accept' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'The policy changed while you were reviewing it. Please review the updated version.',
    );
    await within(dialog).findByText('The policy was updated while this screen was open. The list below shows the new version.');
    expect(within(dialog).getByText('No screenshots are taken.')).toBeDefined();

    fireEvent.click(within(dialog).getByRole('button', { name: 'I understand — accept' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent(requests).filter((r) => r.cmd === 'acknowledge_policy').map((r) => r.args)).toEqual([
      { policyVersion: 'v8' },
      { policyVersion: 'v9' },
    ]);
  });

  it('flags a version that changed under the open screen', async () => {
    const first = needsAck(signedIn, 'v7');
    const requests = await show(first);
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.some((r) => r.cmd === 'refresh_policy')).toBe(true));
    await act(async () => {});
    expect(within(dialog).queryByText(/updated while this screen was open/)).toBeNull();
    tick(withPatch(first, { policy: { version: 'v9' } }));
    expect(within(dialog).getByText('The policy was updated while this screen was open. The list below shows the new version.')).toBeDefined();
  });

  it('ignores a failed refresh and shows the policy it has', async () => {
    const requests = await show(needsAck(signedIn, 'v7'), {
      refresh_policy: { error: { code: 'OFFLINE', message: 'Cannot reach the Quorvel server: timeout' } },
    });
    const dialog = await screen.findByRole('dialog', { name: 'What Quorvel records' });
    await waitFor(() => expect(requests.some((r) => r.cmd === 'refresh_policy')).toBe(true));
    await act(async () => {});
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(within(dialog).getByText('Time is recorded only while your timer is running.')).toBeDefined();
  });

  it('opens from the header without acknowledgement, links to the dashboard and closes', async () => {
    await show({ ...signedIn, apiBase: 'https://quorvel.example//' });
    const [shield, footerLink] = screen.getAllByRole('button', { name: 'What Quorvel records' });
    expect(shield.title).toBe('What Quorvel records');
    fireEvent.click(footerLink);
    const dialog = policyDialog();
    const link = within(dialog).getByRole('link', { name: 'Open My Tracking in the dashboard' });
    expect(link.getAttribute('href')).toBe('https://quorvel.example/me/tracking');
    fireEvent.click(link);
    await waitFor(() => expect(openedLinks).toEqual(['https://quorvel.example/me/tracking']));
    expect(within(dialog).queryByText(/I understand/)).toBeNull();

    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Close' })[0]);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(shield);
    fireEvent.keyDown(policyDialog(), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens when a start is refused with ACK_REQUIRED', async () => {
    await show(signedIn, {
      start_timer: { error: { code: 'ACK_REQUIRED', message: 'Review the policy first.' } },
    });
    await waitFor(() => expect((screen.getByTestId('main-button') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('main-button'));
    await screen.findByRole('dialog', { name: 'What Quorvel records' });
    expect(screen.queryByTestId('action-error')).toBeNull();
  });

  it('tells a running user their session keeps the old rules', async () => {
    const running = needsAck(tracking, 'v7');
    await show(running);
    expect(screen.queryByRole('dialog')).toBeNull();
    const panel = screen.getByTestId('panel-policy-changed');
    fireEvent.click(within(panel).getByRole('button', { name: 'Review the change' }));
    expect(within(policyDialog()).getByText('Your current session continues under the previous rules.')).toBeDefined();
  });
});

describe('idle dialog', () => {
  const idle = {
    ...tracking,
    idle: { idleSince: '2027-01-15T09:02:00.000Z', idleSeconds: 3900, autoStopAt: '2027-01-15T10:02:00.000Z' },
  };

  it('asks while the snapshot has idle and sends the answer', async () => {
    let answer: (envelope: unknown) => void = () => {};
    const requests = await show(idle, { resolve_idle: () => new Promise((resolve) => (answer = resolve)) });
    const dialog = screen.getByRole('alertdialog', { name: 'You’ve been idle' });
    expect(within(dialog).getByText(/^No keyboard or mouse activity/).textContent?.replace(/\s+/g, ' ')).toBe(
      `No keyboard or mouse activity since ${formatTimeOfDay(idle.idle.idleSince)} (1h 05m). Were you working?`,
    );
    expect(within(dialog).getByText(/^The timer keeps running/).textContent?.replace(/\s+/g, ' ')).toBe(
      `The timer keeps running and uploads wait until you choose. If you don’t answer, the timer stops at ${formatTimeOfDay(idle.idle.autoStopAt)} and the idle time is not recorded.`,
    );

    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep idle time' }));
    await waitFor(() => expect((within(dialog).getByRole('button', { name: 'Discard idle time' }) as HTMLButtonElement).disabled).toBe(true));
    expect((within(dialog).getByRole('button', { name: 'Keep idle time' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer({ ok: tracking }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(sent(requests)).toEqual([{ cmd: 'resolve_idle', args: { keep: true } }]);
  });

  it('discards, and disappears when a tick no longer has idle', async () => {
    const requests = await show(idle, { resolve_idle: { error: { code: 'LOCAL_DB_ERROR', message: 'disk I/O error' } } });
    fireEvent.click(screen.getByRole('button', { name: 'Discard idle time' }));
    expect((await screen.findByTestId('action-error')).textContent).toBe('disk I/O error');
    expect(sent(requests)).toEqual([{ cmd: 'resolve_idle', args: { keep: false } }]);
    tick(tracking);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('keeps the focus inside the dialog', async () => {
    await show(idle);
    const dialog = screen.getByRole('alertdialog');
    const [discard, keep] = within(dialog).getAllByRole('button');
    await waitFor(() => expect(document.activeElement).toBe(keep));
    fireEvent.keyDown(keep, { key: 'Tab' });
    expect(document.activeElement).toBe(discard);
    fireEvent.keyDown(discard, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(keep);
    expect(screen.getByTestId('main-button').closest('[inert]')).not.toBeNull();
  });
});

describe('root', () => {
  it('asks for a sync when the network comes back, and ignores its failure', async () => {
    const requests = await show(signedIn, { sync_now: { error: { code: 'OFFLINE', message: 'still offline' } } });
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    await waitFor(() => expect(sent(requests)).toEqual([{ cmd: 'sync_now', args: {} }]));
    expect(screen.queryByTestId('action-error')).toBeNull();
  });

  it('returns to the sign-in screen when the session expires, dropping the screen’s state', async () => {
    await show({ ...signedIn, policy: { ...signedIn.policy, policy: { ...defaultPolicy } } });
    fireEvent.click(screen.getAllByRole('button', { name: 'What Quorvel records' })[0]);
    expect(policyDialog()).toBeDefined();
    tick(withPatch(tracking, { sync: { authExpired: true } }));
    expect(screen.getByText('Your session expired. Sign in again to keep syncing — the timer is still running.')).toBeDefined();
    expect(screen.queryByRole('dialog')).toBeNull();
    tick(tracking);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
