import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import { DEFAULT_SERVER_URL } from '../page_storage';
import type { DeviceLink, StateSnapshot } from '../snapshot';
import { installFakeBridge, openedLinks, removeFakeBridge, responder } from '../test/fake_bridge';
import { signedIn, signedOut, tracking, withPatch } from '../test/snapshots';

afterEach(() => {
  cleanup();
  removeFakeBridge();
  window.localStorage.clear();
});

const pending: DeviceLink = {
  userCode: 'WDJB-MJHT',
  verificationUri: 'https://other.example/device',
  verificationUriComplete: 'https://other.example/device?code=WDJB-MJHT',
  expiresAt: '2027-01-15T09:15:00.000Z',
  status: 'PENDING',
  message: null,
};

async function showSignIn(table: Parameters<typeof responder>[0], first: StateSnapshot = signedOut) {
  const requests = installFakeBridge(responder({ get_state: { ok: first }, ...table }));
  render(<App />);
  await screen.findByRole('heading', { name: 'Sign in' });
  return requests;
}

function openServerField(url: string) {
  fireEvent.click(screen.getByRole('button', { name: /^Server URL:/ }));
  const field = screen.getByLabelText('Server URL') as HTMLInputElement;
  fireEvent.input(field, { target: { value: url } });
  return field;
}

describe('sign-in screen', () => {
  it('starts in browser mode with the default server in the collapsed control', async () => {
    await showSignIn({});
    expect(screen.getByText('Use your Quorvel work account.')).toBeDefined();
    expect(screen.getByRole('button', { name: `Server URL: ${DEFAULT_SERVER_URL}` }).textContent).toBe(DEFAULT_SERVER_URL);
    expect(screen.getByRole('button', { name: 'Sign in with your browser' })).toBeDefined();
    expect(screen.getByText('Quorvel opens your browser. Confirm the code there; two-factor sign-in works as usual.')).toBeDefined();
    expect(screen.queryByLabelText('Server URL')).toBeNull();
    expect(screen.getByText('Desktop Tracker · by Pembra')).toBeDefined();
  });

  it('signs in with the browser: stores the server, shows the code and opens the confirmation page', async () => {
    const requests = await showSignIn({ start_device_link: { ok: { ...signedOut, deviceLink: pending } } });
    const field = openServerField('https://other.example');
    expect(document.activeElement).toBe(field);

    fireEvent.click(screen.getByRole('button', { name: 'Sign in with your browser' }));

    expect((await screen.findByTestId('user-code')).textContent).toBe('WDJB-MJHT');
    expect(requests.at(-1)).toEqual({ cmd: 'start_device_link', args: { apiBase: 'https://other.example' } });
    expect(window.localStorage.getItem('quorvel.server')).toBe('https://other.example');
    await waitFor(() => expect(openedLinks).toEqual([pending.verificationUriComplete]));
    expect(screen.getByText('Confirm this code in your browser')).toBeDefined();
    expect(screen.getByText('Waiting for you to confirm…')).toBeDefined();
    expect(screen.getByText('Or go to https://other.example/device and enter the code.')).toBeDefined();

    fireEvent.click(screen.getByRole('button', { name: 'Open the browser again' }));
    await waitFor(() => expect(openedLinks).toHaveLength(2));
  });

  it('keeps the stored server when the sign-in fails, and shows the message', async () => {
    window.localStorage.setItem('quorvel.server', 'https://first.example');
    await showSignIn({ start_device_link: { error: { code: 'BAD_URL', message: 'Server URL must start with http:// or https://' } } });
    expect(screen.getByRole('button', { name: 'Server URL: https://first.example' })).toBeDefined();
    openServerField('ftp://nowhere');

    fireEvent.click(screen.getByRole('button', { name: 'Sign in with your browser' }));

    expect((await screen.findByRole('alert')).textContent).toBe('Server URL must start with http:// or https://');
    expect(window.localStorage.getItem('quorvel.server')).toBe('https://first.example');
    expect(openedLinks).toEqual([]);
    expect((screen.getByRole('button', { name: 'Sign in with your browser' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('leaves the address check to the core: no scheme or nothing typed shows its message, not the browser\'s', async () => {
    const message = 'Server URL must start with http:// or https://';
    const requests = await showSignIn({ start_device_link: { error: { code: 'BAD_URL', message } } });
    const field = openServerField('https://first.example');
    for (const typed of ['quorvel.example', 'localhost:8080', '']) {
      fireEvent.input(field, { target: { value: typed } });
      // What the browser checks before it lets the form be sent.
      expect(field.checkValidity()).toBe(true);
      fireEvent.click(screen.getByRole('button', { name: 'Sign in with your browser' }));
      expect((await screen.findByRole('alert')).textContent).toBe(message);
      expect(requests.at(-1)).toEqual({ cmd: 'start_device_link', args: { apiBase: typed } });
    }
  });

  it('cancels a pending browser sign-in and shows the returned state', async () => {
    const requests = await showSignIn({ cancel_device_link: { ok: signedOut } }, { ...signedOut, deviceLink: pending });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await screen.findByRole('button', { name: 'Sign in with your browser' });
    expect(requests.at(-1)).toEqual({ cmd: 'cancel_device_link', args: {} });
    expect(screen.queryByTestId('user-code')).toBeNull();
  });

  it.each([
    { status: 'EXPIRED' as const, message: 'The code expired. Start the sign-in again.' },
    { status: 'DENIED' as const, message: 'The sign-in was denied in the browser.' },
  ])('shows the $status message above the button', async ({ status, message }) => {
    await showSignIn({}, { ...signedOut, deviceLink: { ...pending, status, message } });
    const box = screen.getByTestId('device-link-message');
    expect(box.textContent).toBe(message);
    expect(box.compareDocumentPosition(screen.getByRole('button', { name: 'Sign in with your browser' }))).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );
    expect(screen.queryByTestId('user-code')).toBeNull();
  });

  it('signs in with a password: focuses the e-mail, sends all three fields, stores the server', async () => {
    let answer: (envelope: unknown) => void = () => {};
    const requests = await showSignIn({ login: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with a password instead' }));

    const email = screen.getByLabelText('E-mail') as HTMLInputElement;
    expect(document.activeElement).toBe(email);
    expect(email.required).toBe(true);
    expect((screen.getByLabelText('Password') as HTMLInputElement).placeholder).toBe('Password');
    expect(screen.getByText('Accounts with two-factor authentication sign in with the browser.')).toBeDefined();
    fireEvent.input(email, { target: { value: 'ada@example.com' } });
    fireEvent.input(screen.getByLabelText('Password'), { target: { value: 's3cret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));

    await waitFor(() => expect((screen.getByRole('button', { name: 'Sign in' }) as HTMLButtonElement).disabled).toBe(true));
    expect(requests.at(-1)).toEqual({
      cmd: 'login',
      args: { apiBase: DEFAULT_SERVER_URL, email: 'ada@example.com', password: 's3cret' },
    });
    await act(async () => answer({ ok: signedIn }));
    await screen.findByTestId('main-button');
    expect(window.localStorage.getItem('quorvel.server')).toBe(DEFAULT_SERVER_URL);
  });

  it('shows the message of a failed password sign-in and can go back to browser mode', async () => {
    await showSignIn({ login: { error: { code: 'INVALID_CREDENTIALS', message: 'Wrong e-mail or password.' } } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with a password instead' }));
    fireEvent.input(screen.getByLabelText('E-mail'), { target: { value: 'ada@example.com' } });
    fireEvent.input(screen.getByLabelText('Password'), { target: { value: 'nope' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));

    expect((await screen.findByRole('alert')).textContent).toBe('Wrong e-mail or password.');
    expect(window.localStorage.getItem('quorvel.server')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with your browser instead' }));
    expect(screen.getByRole('button', { name: 'Sign in with your browser' })).toBeDefined();
  });

  it.each([
    { name: 'stopped', snapshot: withPatch(signedIn, { sync: { authExpired: true } }), reason: 'Your session expired. Sign in again to keep syncing.' },
    {
      name: 'running',
      snapshot: withPatch(tracking, { sync: { authExpired: true } }),
      reason: 'Your session expired. Sign in again to keep syncing — the timer is still running.',
    },
  ])('gives the expired-session reason with the timer $name', async ({ snapshot, reason }) => {
    await showSignIn({}, snapshot);
    expect(screen.getByText(reason)).toBeDefined();
    expect(screen.queryByText('Use your Quorvel work account.')).toBeNull();
  });
});
