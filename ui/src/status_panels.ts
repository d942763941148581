// Which status panels the tracking screen shows, in order, with their texts.
// Pure, so every condition and text can be checked against a snapshot.
import type { CommandError } from './command_error';
import { formatHours, formatRemaining, formatTimeOfDay, plural } from './format';
import { isScreenPermissionCode, policyInForce, type LimitStatus, type StateSnapshot } from './snapshot';

export type Tone = 'info' | 'warn' | 'error';

export type PanelAction =
  | { kind: 'open-settings'; url: string }
  | { kind: 'check-permission' }
  | { kind: 'review-policy' }
  | { kind: 'install-update'; installing: boolean }
  | { kind: 'resolve-failed'; retry: boolean };

export interface Panel {
  id: string;
  tone: Tone;
  title: string;
  body: string[];
  actions: PanelAction[];
  dismissible?: boolean;
}

export type Blocker = 'update' | 'disabled' | 'task' | null;

// Why the timer cannot start; only asked while it is not running.
export function blocker(snapshot: StateSnapshot, selectedTaskId: string): Blocker {
  if (snapshot.tracking) return null;
  const current = snapshot.policy.policy;
  if (snapshot.policy.updateRequired) return 'update';
  if (!current.trackingEnabled) return 'disabled';
  if (current.requireTask && !selectedTaskId) return 'task';
  return null;
}

const STOPPED_AT_TITLES: Record<string, string> = {
  IDLE_AUTO_STOP: 'Timer stopped at {} after no activity',
  LIMIT_REACHED: 'Timer stopped at {}: limit reached',
  BUDGET_EXHAUSTED: 'Timer stopped at {}: project budget used up',
};

const NOTICE_TITLES: Record<string, string> = {
  TRACKING_DISABLED: 'Time tracking was turned off for you',
  TASK_REQUIRED: 'A task is now required',
  ACCOUNT_SUSPENDED: 'Your account is suspended',
};

const PENDING_STOP_TITLES: Record<string, string> = {
  TRACKING_DISABLED: 'Time tracking was turned off — the timer stops at {}',
  TASK_REQUIRED: 'A task is now required — the timer stops at {}',
  ACCOUNT_SUSPENDED: 'Your account was suspended — the timer stops at {}',
};

function stoppedAtTitle(code: string): string {
  if (STOPPED_AT_TITLES[code]) return STOPPED_AT_TITLES[code];
  if (isScreenPermissionCode(code)) return 'Timer stopped at {}: screen capture permission needed';
  return 'Timer stopped at {}';
}

export function noticeTitle(code: string, at: string, locale?: string): string {
  return (NOTICE_TITLES[code] ?? stoppedAtTitle(code)).replace('{}', formatTimeOfDay(at, false, locale));
}

export function pendingStopTitle(code: string, at: string, locale?: string): string {
  return (PENDING_STOP_TITLES[code] ?? stoppedAtTitle(code)).replace('{}', formatTimeOfDay(at, false, locale));
}

export function limitPanel(limit: LimitStatus | null, noticeCode: string | null): Panel | null {
  if (!limit || limit.kind === null || limit.limitSeconds === null || limit.remainingSeconds === null) return null;
  if (noticeCode === 'LIMIT_REACHED') return null;
  const limitText = `${limit.kind === 'WEEKLY' ? 'weekly' : 'daily'} limit of ${formatHours(limit.limitSeconds)}`;
  if (limit.reached) {
    return {
      id: 'limit',
      tone: 'error',
      title: `You reached your ${limitText}`,
      body: ['The timer can start again when the limit resets. Time tracked until now was saved.'],
      actions: [],
    };
  }
  if (limit.warning) {
    return {
      id: 'limit',
      tone: 'warn',
      title: `${formatRemaining(limit.remainingSeconds)} left ${limit.kind === 'WEEKLY' ? 'this week' : 'today'}`,
      body: [`The timer stops automatically at your ${limitText}.`],
      actions: [],
    };
  }
  return null;
}

export interface PanelContext {
  permissionError: CommandError | null;
  selectedTaskId: string;
  locale?: string;
}

export function statusPanels(snapshot: StateSnapshot, { permissionError, selectedTaskId, locale }: PanelContext): Panel[] {
  const panels: Panel[] = [];
  const running = snapshot.tracking;
  const onBreak = snapshot.onBreak !== null;
  const block = blocker(snapshot, selectedTaskId);
  const { notice, pendingStop, update, sync } = snapshot;

  if (permissionError) {
    panels.push({
      id: 'permission',
      tone: 'error',
      title: 'Screen capture permission needed',
      body: [permissionError.message],
      actions: [
        ...(permissionError.settingsUrl ? [{ kind: 'open-settings' as const, url: permissionError.settingsUrl }] : []),
        { kind: 'check-permission' },
      ],
    });
  }
  if (notice) {
    panels.push({
      id: 'notice',
      tone: notice.code === 'IDLE_AUTO_STOP' ? 'warn' : 'error',
      title: noticeTitle(notice.code, notice.at, locale),
      body: [notice.message],
      actions: notice.settingsUrl ? [{ kind: 'open-settings', url: notice.settingsUrl }] : [],
      dismissible: true,
    });
  }
  if (pendingStop) {
    panels.push({
      id: 'pending-stop',
      tone: 'warn',
      title: pendingStopTitle(pendingStop.code, pendingStop.at, locale),
      body: [
        pendingStop.code === 'TASK_REQUIRED'
          ? 'Choose a task below to keep the timer running.'
          : 'Time tracked until then is saved and will upload.',
      ],
      actions: [],
    });
  }
  if (snapshot.policy.requiresAcknowledgement && running) {
    panels.push({
      id: 'policy-changed',
      tone: 'info',
      title: 'Your organisation changed what Quorvel records',
      body: ['This session continues under the previous rules. Review and accept the change before your next session.'],
      actions: [{ kind: 'review-policy' }],
    });
  }
  const updateFailure = update.error ? [`The update failed: ${update.error}`] : [];
  const installAction: PanelAction = { kind: 'install-update', installing: update.installing };
  if (block === 'update') {
    panels.push({
      id: 'update',
      tone: 'error',
      title: 'Update required',
      body: [
        `This version of Quorvel (${snapshot.agentVersion}) is no longer supported by your organisation. Install version ${snapshot.policy.minAgentVersion ?? 'the latest'} or later to track time.`,
        ...updateFailure,
      ],
      actions: [installAction],
    });
  } else if (update.available) {
    const busyTimer = running || onBreak;
    panels.push({
      id: 'update',
      tone: 'info',
      title: `Quorvel ${update.available} is available`,
      body: [
        busyTimer
          ? 'It installs when you stop the timer, never in the middle of a session.'
          : 'Quorvel restarts to finish the update.',
        ...updateFailure,
      ],
      actions: busyTimer ? [] : [installAction],
    });
  }
  const limit = limitPanel(snapshot.limit, notice?.code ?? null);
  if (limit) panels.push(limit);
  if (snapshot.trackingElsewhere && !running) {
    panels.push({
      id: 'elsewhere',
      tone: 'warn',
      title: `Your timer is running on ${snapshot.trackingElsewhere.deviceName}`,
      body: ['Quorvel tracks one computer at a time. Stop the timer there before starting it here.'],
      actions: [],
    });
  }
  if (block === 'disabled' && !notice) {
    panels.push({
      id: 'disabled',
      tone: 'warn',
      title: 'Time tracking is turned off for you',
      body: ["Ask your organisation's admin if you think this is a mistake."],
      actions: [],
    });
  }
  if (snapshot.storage.capturingPaused) {
    panels.push({
      id: 'storage',
      tone: 'warn',
      title: 'Screenshots paused',
      body: snapshot.storage.message ? [snapshot.storage.message] : [],
      actions: [],
    });
  }
  if (sync.failedIntervals > 0) {
    panels.push({
      id: 'failed',
      tone: 'error',
      title: `${plural(sync.failedIntervals, 'interval')} could not be uploaded`,
      body: [sync.lastFailure ? `The server said: ${sync.lastFailure}` : 'The server refused them.'],
      actions: [
        { kind: 'resolve-failed', retry: true },
        { kind: 'resolve-failed', retry: false },
      ],
    });
  }
  if (!snapshot.inputMonitoring.available && policyInForce(snapshot).recordActivity) {
    panels.push({
      id: 'input',
      tone: 'warn',
      title: 'Keyboard and mouse activity cannot be measured',
      body: snapshot.inputMonitoring.error ? [snapshot.inputMonitoring.error] : [],
      actions: [],
    });
  }
  // Optional: the browser fixtures predate the member.
  if (snapshot.windowTracking?.available === false && policyInForce(snapshot).appTracking !== 'OFF') {
    panels.push({
      id: 'windows',
      tone: 'warn',
      title: 'The apps you use cannot be recorded',
      body: snapshot.windowTracking.error ? [snapshot.windowTracking.error] : [],
      actions: [],
    });
  }
  if (sync.clockDriftFlagged) {
    panels.push({
      id: 'clock',
      tone: 'warn',
      title: 'Your computer clock is off',
      body: [
        `It differs from the server by ${Math.abs(sync.clockDriftSeconds)}s. Enable automatic date & time so your hours are recorded correctly.`,
      ],
      actions: [],
    });
  }
  return panels;
}

export type SyncChip =
  | { kind: 'syncing'; label: string }
  | { kind: 'queued' | 'offline'; label: string; tooltip: string }
  | { kind: 'synced'; label: string; tooltip: string | null };

export function syncChip(snapshot: StateSnapshot, locale?: string): SyncChip {
  const sync = snapshot.sync;
  if (sync.syncing) return { kind: 'syncing', label: 'Syncing…' };
  if (sync.online) {
    if (sync.queuedIntervals > 0) {
      return {
        kind: 'queued',
        label: `${sync.queuedIntervals} queued`,
        tooltip: sync.heldIntervals > 0 ? `${sync.heldIntervals} waiting for an idle decision` : 'Uploads every 30 seconds',
      };
    }
    const last = formatTimeOfDay(sync.lastSyncAt, true, locale);
    return { kind: 'synced', label: 'All Synced', tooltip: last ? `Last sync ${last}` : null };
  }
  return {
    kind: 'offline',
    label: `Offline — ${plural(sync.queuedIntervals, 'interval')} waiting`,
    tooltip: sync.lastError || 'Offline',
  };
}
