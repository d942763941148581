import { afterEach, describe, expect, it } from 'vitest';
import { runCommand } from './command';
import { normaliseError } from './command_error';
import { installFakeBridge, removeFakeBridge } from './test/fake_bridge';

describe('normaliseError', () => {
  it.each([
    { name: 'a CommandError', reason: { code: 'OFFLINE', message: 'Cannot reach the Quorvel server: timeout' } },
    { name: 'a CommandError with a settings page', reason: { code: 'SCREEN_CAPTURE_BLOCKED', message: 'Allow it.', settingsUrl: 'x-settings://privacy' } },
    { name: 'an object with extra members', reason: { code: 'X', message: 'm', detail: 3 } },
    { name: 'members of other types', reason: { code: 7, message: null } },
  ])('keeps $name unchanged', ({ reason }) => {
    expect(normaliseError(reason)).toBe(reason);
  });

  it.each([
    { name: 'a string', reason: 'bad arguments', message: 'bad arguments' },
    { name: 'an empty string', reason: '', message: '' },
    { name: 'an object with a code only', reason: { code: 'OFFLINE' }, message: 'Unexpected error' },
    { name: 'an object with a message only', reason: { message: 'half' }, message: 'Unexpected error' },
    { name: 'an Error', reason: new Error('boom'), message: 'Unexpected error' },
    { name: 'null', reason: null, message: 'Unexpected error' },
    { name: 'undefined', reason: undefined, message: 'Unexpected error' },
    { name: 'a number', reason: 42, message: 'Unexpected error' },
  ])('turns $name into UNKNOWN', ({ reason, message }) => {
    expect(normaliseError(reason)).toEqual({ code: 'UNKNOWN', message });
  });
});

describe('runCommand', () => {
  afterEach(removeFakeBridge);

  it('passes the result through', async () => {
    installFakeBridge(async () => ({ ok: { projectId: 'p1', taskId: null } }));
    await expect(runCommand('last_selection')).resolves.toEqual({ projectId: 'p1', taskId: null });
  });

  it.each([
    { name: "the shell's error string", error: 'bad arguments', expected: { code: 'UNKNOWN', message: 'bad arguments' } },
    { name: 'a CommandError', error: { code: 'NOT_TRACKING', message: 'The timer is not running.' }, expected: { code: 'NOT_TRACKING', message: 'The timer is not running.' } },
    { name: 'an unreadable error', error: { reason: 1 }, expected: { code: 'UNKNOWN', message: 'Unexpected error' } },
  ])('rejects with a normalised error for $name', async ({ error, expected }) => {
    installFakeBridge(async () => ({ error }));
    await expect(runCommand('stop_timer')).rejects.toEqual(expected);
  });

  it('rejects outside the Quorvel window with the bridge text as an UNKNOWN error', async () => {
    const failure = await runCommand('get_state').catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: 'UNKNOWN', message: expect.stringMatching(/not available/) });
  });
});
