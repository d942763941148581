import type { AgentPolicy, StateSnapshot } from '../snapshot';

export const defaultPolicy: AgentPolicy = {
  trackingEnabled: true,
  screenshotsPerSlot: 1,
  screenshotsPerSlotMin: 1,
  screenshotBlur: false,
  idleTimeoutSeconds: 300,
  recordActivity: true,
  appTracking: 'APPS',
  captureWindowTitles: false,
  requireTask: false,
  privateApps: [],
  dailyLimitSeconds: null,
  weeklyLimitSeconds: null,
  siteDetail: 'DOMAIN',
};

export const signedOut: StateSnapshot = {
  signedIn: false,
  user: null,
  apiBase: null,
  tracking: false,
  projectId: null,
  taskId: null,
  sessionStartedAt: null,
  elapsedSessionSeconds: 0,
  todayTotalSeconds: 0,
  currentSlot: null,
  idle: null,
  sync: {
    online: true,
    syncing: false,
    authExpired: false,
    lastSyncAt: null,
    lastError: null,
    queuedIntervals: 0,
    queuedScreenshots: 0,
    heldIntervals: 0,
    failingIntervals: 0,
    failedIntervals: 0,
    lastFailure: null,
    clockDriftSeconds: 0,
    clockDriftFlagged: false,
  },
  lastScreenshot: null,
  inputMonitoring: { available: true, error: null, countsMeasured: true, source: null },
  platform: 'linux',
  agentVersion: '1.3.0',
  policy: {
    policy: defaultPolicy,
    version: null,
    applied: null,
    appliedVersion: null,
    requiresAcknowledgement: false,
    acknowledgedVersion: null,
    updateRequired: false,
    minAgentVersion: null,
    source: 'DEFAULTS',
    serverSupported: null,
  },
  notice: null,
  pendingStop: null,
  storage: { capturingPaused: false, reason: null, message: null, queuedBytes: 0 },
  onBreak: null,
  deviceLink: null,
  note: null,
  trackingElsewhere: null,
  autostart: false,
  update: { available: null, deferred: false, installing: false, error: null },
  deviceSession: false,
  limit: null,
  windowTracking: { available: true, error: null },
};

export const signedIn: StateSnapshot = {
  ...signedOut,
  signedIn: true,
  apiBase: 'https://quorvel.example',
  user: {
    id: 'b3c1c0de-0000-4000-8000-000000000001',
    organizationId: 'org-1',
    organizationName: 'Example Works',
    name: 'Ada Lovelace',
    email: 'ada@example.com',
    role: 'EMPLOYEE',
    status: 'ACTIVE',
    timezone: 'Europe/London',
  },
  policy: { ...signedOut.policy, version: 'v7', acknowledgedVersion: 'v7', source: 'SERVER', serverSupported: true },
};

// A timer running on p1/t1 since 09:00 UTC, 75 seconds into the 09:10 slot.
export const tracking: StateSnapshot = {
  ...signedIn,
  tracking: true,
  projectId: 'p1',
  taskId: 't1',
  sessionStartedAt: '2027-01-15T09:00:00.000Z',
  elapsedSessionSeconds: 675,
  todayTotalSeconds: 3 * 3600 + 675,
  currentSlot: {
    slotStartedAt: '2027-01-15T09:10:00.000Z',
    segmentSeconds: 75,
    activeSeconds: 60,
    activityPercentage: 80,
    keystrokesCount: 120,
    mouseClicksCount: 14,
    activityTracked: true,
  },
  policy: { ...signedIn.policy, applied: defaultPolicy, appliedVersion: 'v7' },
};

// Deeply merged copies keep the fixtures above untouched.
type Patch<T> = { [K in keyof T]?: T[K] extends object | null ? Patch<NonNullable<T[K]>> | T[K] : T[K] };

export function withPatch<T extends object>(base: T, patch: Patch<T>): T {
  const out: Record<string, unknown> = { ...(base as Record<string, unknown>) };
  for (const [key, value] of Object.entries(patch)) {
    const current = out[key];
    out[key] =
      value && typeof value === 'object' && !Array.isArray(value) && current && typeof current === 'object' && !Array.isArray(current)
        ? withPatch(current as object, value as object)
        : value;
  }
  return out as T;
}
