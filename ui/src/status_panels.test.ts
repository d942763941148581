import { describe, expect, it } from 'vitest';
import { formatTimeOfDay } from './format';
import type { LimitStatus, StateSnapshot } from './snapshot';
import { blocker, limitPanel, noticeTitle, pendingStopTitle, statusPanels, syncChip, type Panel } from './status_panels';
import { defaultPolicy, signedIn, tracking, withPatch } from './test/snapshots';

const AT = '2027-01-15T09:20:00.000Z';
const at = formatTimeOfDay(AT);
const onBreak = { since: '2027-01-15T09:00:00.000Z', projectId: 'p1', taskId: null };

const panelsOf = (snapshot: StateSnapshot, selectedTaskId = '') =>
  statusPanels(snapshot, { permissionError: null, selectedTaskId });
const only = (panels: Panel[]) => panels.map(({ id, tone, title, body }) => ({ id, tone, title, body }));

describe('titles of notices and pending stops', () => {
  it.each([
    { code: 'IDLE_AUTO_STOP', notice: `Timer stopped at ${at} after no activity`, pending: `Timer stopped at ${at} after no activity` },
    { code: 'TRACKING_DISABLED', notice: 'Time tracking was turned off for you', pending: `Time tracking was turned off — the timer stops at ${at}` },
    { code: 'TASK_REQUIRED', notice: 'A task is now required', pending: `A task is now required — the timer stops at ${at}` },
    { code: 'ACCOUNT_SUSPENDED', notice: 'Your account is suspended', pending: `Your account was suspended — the timer stops at ${at}` },
    { code: 'LIMIT_REACHED', notice: `Timer stopped at ${at}: limit reached`, pending: `Timer stopped at ${at}: limit reached` },
    { code: 'BUDGET_EXHAUSTED', notice: `Timer stopped at ${at}: project budget used up`, pending: `Timer stopped at ${at}: project budget used up` },
    ...['SCREEN_RECORDING_PERMISSION', 'WAYLAND_RESTRICTED', 'SCREEN_CAPTURE_BLOCKED'].map((code) => ({
      code,
      notice: `Timer stopped at ${at}: screen capture permission needed`,
      pending: `Timer stopped at ${at}: screen capture permission needed`,
    })),
    { code: 'SOMETHING_NEW', notice: `Timer stopped at ${at}`, pending: `Timer stopped at ${at}` },
  ])('$code', ({ code, notice, pending }) => {
    expect(noticeTitle(code, AT)).toBe(notice);
    expect(pendingStopTitle(code, AT)).toBe(pending);
  });
});

describe('limit panel', () => {
  const daily: LimitStatus = {
    kind: 'DAILY', limitSeconds: 8 * 3600, usedSeconds: 7.5 * 3600, remainingSeconds: 1800,
    warning: true, reached: false, budgetStopProjectId: null,
  };

  it.each([
    { name: 'a daily warning', limit: daily, notice: null, panel: { tone: 'warn', title: '30 min left today', body: ['The timer stops automatically at your daily limit of 8 h.'] } },
    {
      name: 'a weekly warning',
      limit: { ...daily, kind: 'WEEKLY' as const, limitSeconds: 37.5 * 3600, remainingSeconds: 3900 },
      notice: null,
      panel: { tone: 'warn', title: '1 h 5 min left this week', body: ['The timer stops automatically at your weekly limit of 37.5 h.'] },
    },
    {
      name: 'a reached limit',
      limit: { ...daily, remainingSeconds: 0, reached: true },
      notice: null,
      panel: { tone: 'error', title: 'You reached your daily limit of 8 h', body: ['The timer can start again when the limit resets. Time tracked until now was saved.'] },
    },
    { name: 'no warning yet', limit: { ...daily, warning: false }, notice: null, panel: null },
    { name: 'no limit', limit: null, notice: null, panel: null },
    { name: 'a limit without a kind', limit: { ...daily, kind: null }, notice: null, panel: null },
    { name: 'a limit without its size', limit: { ...daily, limitSeconds: null }, notice: null, panel: null },
    { name: 'a limit without what is left', limit: { ...daily, remainingSeconds: null }, notice: null, panel: null },
    { name: 'a reached limit already told by the notice', limit: { ...daily, reached: true }, notice: 'LIMIT_REACHED', panel: null },
  ])('$name', ({ limit, notice, panel }) => {
    const shown = limitPanel(limit, notice);
    expect(shown && { tone: shown.tone, title: shown.title, body: shown.body }).toEqual(panel);
  });
});

describe('blocker', () => {
  it.each([
    { name: 'nothing in the way', patch: {}, task: '', blocker: null },
    { name: 'an update required', patch: { policy: { updateRequired: true, policy: { trackingEnabled: false } } }, task: '', blocker: 'update' },
    { name: 'tracking turned off', patch: { policy: { policy: { trackingEnabled: false, requireTask: true } } }, task: '', blocker: 'disabled' },
    { name: 'a task required and none chosen', patch: { policy: { policy: { requireTask: true } } }, task: '', blocker: 'task' },
    { name: 'a task required and one chosen', patch: { policy: { policy: { requireTask: true } } }, task: 't1', blocker: null },
    { name: 'a running timer', patch: { tracking: true, policy: { updateRequired: true } }, task: '', blocker: null },
  ])('$name', ({ patch, task, blocker: expected }) => {
    expect(blocker(withPatch(signedIn, patch as object), task)).toBe(expected);
  });

  it('follows the current policy, not the copy applied to the running timer', () => {
    const snapshot = withPatch(signedIn, { policy: { applied: { ...defaultPolicy, trackingEnabled: false } } });
    expect(blocker(snapshot, '')).toBeNull();
  });
});

describe('status panels', () => {
  it('shows nothing for a quiet signed-in state', () => {
    expect(panelsOf(signedIn)).toEqual([]);
    expect(panelsOf(tracking)).toEqual([]);
  });

  it('puts every panel in its fixed order', () => {
    const everything = withPatch(signedIn, {
      notice: { code: 'IDLE_AUTO_STOP', message: 'Stopped after no activity.', at: AT },
      pendingStop: { code: 'TASK_REQUIRED', message: 'm', at: AT },
      policy: { requiresAcknowledgement: true, updateRequired: true, policy: { trackingEnabled: false } },
      limit: { kind: 'DAILY', limitSeconds: 3600, usedSeconds: 3000, remainingSeconds: 600, warning: true, reached: false, budgetStopProjectId: null },
      trackingElsewhere: { deviceName: 'office-pc', since: AT },
      storage: { capturingPaused: true, message: 'The disk is nearly full.' },
      sync: { failedIntervals: 2, clockDriftFlagged: true, clockDriftSeconds: -95 },
      inputMonitoring: { available: false, error: 'No X display.' },
      windowTracking: { available: false, error: 'Turn on the extension.' },
    });
    const panels = statusPanels(everything, {
      permissionError: { code: 'WAYLAND_RESTRICTED', message: 'Allow screen capture.' },
      selectedTaskId: '',
    });
    expect(panels.map((panel) => panel.id)).toEqual([
      'permission', 'notice', 'pending-stop', 'update', 'limit', 'elsewhere', 'storage', 'failed', 'input', 'windows', 'clock',
    ]);
  });

  it.each([
    {
      name: 'a notice with a settings page',
      patch: { notice: { code: 'SCREEN_CAPTURE_BLOCKED', message: 'Screen capture is blocked.', at: AT, settingsUrl: 'https://help.example/capture' } },
      panel: { id: 'notice', tone: 'error', title: `Timer stopped at ${at}: screen capture permission needed`, body: ['Screen capture is blocked.'] },
      actions: [{ kind: 'open-settings', url: 'https://help.example/capture' }],
    },
    {
      name: 'an idle stop notice',
      patch: { notice: { code: 'IDLE_AUTO_STOP', message: 'No activity.', at: AT } },
      panel: { id: 'notice', tone: 'warn', title: `Timer stopped at ${at} after no activity`, body: ['No activity.'] },
      actions: [],
    },
    {
      name: 'a pending stop for a missing task',
      patch: { tracking: true, pendingStop: { code: 'TASK_REQUIRED', message: 'x', at: AT } },
      panel: { id: 'pending-stop', tone: 'warn', title: `A task is now required — the timer stops at ${at}`, body: ['Choose a task below to keep the timer running.'] },
      actions: [],
    },
    {
      name: 'a pending stop for a suspension',
      patch: { tracking: true, pendingStop: { code: 'ACCOUNT_SUSPENDED', message: 'x', at: AT } },
      panel: { id: 'pending-stop', tone: 'warn', title: `Your account was suspended — the timer stops at ${at}`, body: ['Time tracked until then is saved and will upload.'] },
      actions: [],
    },
    {
      name: 'a changed policy while running',
      patch: { tracking: true, policy: { requiresAcknowledgement: true } },
      panel: {
        id: 'policy-changed', tone: 'info', title: 'Your organisation changed what Quorvel records',
        body: ['This session continues under the previous rules. Review and accept the change before your next session.'],
      },
      actions: [{ kind: 'review-policy' }],
    },
    {
      name: 'a required update with a minimum version and a failed install',
      patch: { policy: { updateRequired: true, minAgentVersion: '1.4.0' }, update: { error: 'signature mismatch' } },
      panel: {
        id: 'update', tone: 'error', title: 'Update required',
        body: [
          'This version of Quorvel (1.3.0) is no longer supported by your organisation. Install version 1.4.0 or later to track time.',
          'The update failed: signature mismatch',
        ],
      },
      actions: [{ kind: 'install-update', installing: false }],
    },
    {
      name: 'a required update without a minimum version, installing',
      patch: { policy: { updateRequired: true }, update: { installing: true } },
      panel: {
        id: 'update', tone: 'error', title: 'Update required',
        body: ['This version of Quorvel (1.3.0) is no longer supported by your organisation. Install version the latest or later to track time.'],
      },
      actions: [{ kind: 'install-update', installing: true }],
    },
    {
      name: 'an available update while stopped',
      patch: { update: { available: '1.4.0' } },
      panel: { id: 'update', tone: 'info', title: 'Quorvel 1.4.0 is available', body: ['Quorvel restarts to finish the update.'] },
      actions: [{ kind: 'install-update', installing: false }],
    },
    {
      name: 'an available update while running',
      patch: { tracking: true, update: { available: '1.4.0', deferred: true } },
      panel: { id: 'update', tone: 'info', title: 'Quorvel 1.4.0 is available', body: ['It installs when you stop the timer, never in the middle of a session.'] },
      actions: [],
    },
    {
      name: 'an available update on a break',
      patch: { onBreak, update: { available: '1.4.0', deferred: true } },
      panel: { id: 'update', tone: 'info', title: 'Quorvel 1.4.0 is available', body: ['It installs when you stop the timer, never in the middle of a session.'] },
      actions: [],
    },
    {
      name: 'tracking on another computer',
      patch: { trackingElsewhere: { deviceName: 'office-pc', since: AT } },
      panel: { id: 'elsewhere', tone: 'warn', title: 'Your timer is running on office-pc', body: ['Quorvel tracks one computer at a time. Stop the timer there before starting it here.'] },
      actions: [],
    },
    {
      name: 'tracking turned off',
      patch: { policy: { policy: { trackingEnabled: false } } },
      panel: { id: 'disabled', tone: 'warn', title: 'Time tracking is turned off for you', body: ["Ask your organisation's admin if you think this is a mistake."] },
      actions: [],
    },
    {
      name: 'one failed interval with the server’s reason',
      patch: { sync: { failedIntervals: 1, lastFailure: 'project archived' } },
      panel: { id: 'failed', tone: 'error', title: '1 interval could not be uploaded', body: ['The server said: project archived'] },
      actions: [{ kind: 'resolve-failed', retry: true }, { kind: 'resolve-failed', retry: false }],
    },
    {
      name: 'several failed intervals without a reason',
      patch: { sync: { failedIntervals: 3 } },
      panel: { id: 'failed', tone: 'error', title: '3 intervals could not be uploaded', body: ['The server refused them.'] },
      actions: [{ kind: 'resolve-failed', retry: true }, { kind: 'resolve-failed', retry: false }],
    },
    {
      name: 'a clock behind the server',
      patch: { sync: { clockDriftFlagged: true, clockDriftSeconds: -95 } },
      panel: { id: 'clock', tone: 'warn', title: 'Your computer clock is off', body: ['It differs from the server by 95s. Enable automatic date & time so your hours are recorded correctly.'] },
      actions: [],
    },
    {
      name: 'paused screenshots',
      patch: { storage: { capturingPaused: true, reason: 'QUEUE_FULL', message: 'Too much is waiting to upload.' } },
      panel: { id: 'storage', tone: 'warn', title: 'Screenshots paused', body: ['Too much is waiting to upload.'] },
      actions: [],
    },
    {
      name: 'input monitoring unavailable while activity is recorded',
      patch: { inputMonitoring: { available: false, error: 'The X server has no RECORD extension.' } },
      panel: { id: 'input', tone: 'warn', title: 'Keyboard and mouse activity cannot be measured', body: ['The X server has no RECORD extension.'] },
      actions: [],
    },
    {
      name: 'the window in front unknown while apps are recorded',
      patch: { windowTracking: { available: false, error: 'Open "Extensions", turn on Quorvel, then log out and log in again.' } },
      panel: { id: 'windows', tone: 'warn', title: 'The apps you use cannot be recorded', body: ['Open "Extensions", turn on Quorvel, then log out and log in again.'] },
      actions: [],
    },
  ])('$name', ({ patch, panel, actions }) => {
    const panels = panelsOf(withPatch(signedIn, patch as object));
    expect(only(panels)).toEqual([panel]);
    expect(panels[0].actions).toEqual(actions);
  });

  it.each([
    { name: 'tracking elsewhere while this timer runs', patch: { tracking: true, trackingElsewhere: { deviceName: 'x', since: AT } } },
    { name: 'a changed policy while stopped', patch: { policy: { requiresAcknowledgement: true } } },
    { name: 'tracking turned off with a notice already shown', patch: { policy: { policy: { trackingEnabled: false } }, notice: { code: 'TRACKING_DISABLED', message: 'm', at: AT } }, except: ['notice'] },
    { name: 'missing input hook when the applied policy records no activity', patch: { tracking: true, inputMonitoring: { available: false, error: 'e' }, policy: { applied: { ...defaultPolicy, recordActivity: false } } } },
    { name: 'an unflagged clock drift', patch: { sync: { clockDriftSeconds: 30 } } },
    { name: 'the window in front unknown when the applied policy records no apps', patch: { tracking: true, windowTracking: { available: false, error: 'e' }, policy: { applied: { ...defaultPolicy, appTracking: 'OFF' } } } },
  ])('no panel for $name', ({ patch, except = [] }) => {
    expect(panelsOf(withPatch(signedIn, patch as object)).map((panel) => panel.id)).toEqual(except);
  });

  it('offers Open Settings for a permission error only when it has a settings page', () => {
    const withPage = statusPanels(signedIn, { permissionError: { code: 'SCREEN_RECORDING_PERMISSION', message: 'Allow it.', settingsUrl: 'https://help.example' }, selectedTaskId: '' });
    const without = statusPanels(signedIn, { permissionError: { code: 'WAYLAND_RESTRICTED', message: 'Allow it.' }, selectedTaskId: '' });
    expect(withPage[0]).toMatchObject({ title: 'Screen capture permission needed', body: ['Allow it.'] });
    expect(withPage[0].actions).toEqual([{ kind: 'open-settings', url: 'https://help.example' }, { kind: 'check-permission' }]);
    expect(without[0].actions).toEqual([{ kind: 'check-permission' }]);
  });
});

describe('sync chip', () => {
  const lastSync = '2027-01-15T09:20:05.000Z';
  it.each([
    { name: 'syncing', sync: { syncing: true, online: false, queuedIntervals: 4 }, chip: { kind: 'syncing', label: 'Syncing…' } },
    { name: 'all synced with a last sync', sync: { lastSyncAt: lastSync }, chip: { kind: 'synced', label: 'All Synced', tooltip: `Last sync ${formatTimeOfDay(lastSync, true)}` } },
    { name: 'all synced, never synced', sync: {}, chip: { kind: 'synced', label: 'All Synced', tooltip: null } },
    { name: 'queued', sync: { queuedIntervals: 3 }, chip: { kind: 'queued', label: '3 queued', tooltip: 'Uploads every 30 seconds' } },
    { name: 'queued with held intervals', sync: { queuedIntervals: 3, heldIntervals: 2 }, chip: { kind: 'queued', label: '3 queued', tooltip: '2 waiting for an idle decision' } },
    { name: 'offline with one interval', sync: { online: false, queuedIntervals: 1, lastError: 'connection refused' }, chip: { kind: 'offline', label: 'Offline — 1 interval waiting', tooltip: 'connection refused' } },
    { name: 'offline with nothing queued', sync: { online: false }, chip: { kind: 'offline', label: 'Offline — 0 intervals waiting', tooltip: 'Offline' } },
  ])('$name', ({ sync, chip }) => {
    expect(syncChip(withPatch(signedIn, { sync }))).toEqual(chip);
  });
});
