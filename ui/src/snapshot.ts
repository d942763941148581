// The core's whole state as one object, returned by most commands and pushed
// every second as the tick event. Every member is always present; absent
// values are null. Times are RFC 3339 texts in UTC, durations whole seconds.

export const TICK_EVENT = 'quorvel://tick';

export interface AuthUser {
  id: string;
  organizationId: string;
  organizationName: string;
  name: string;
  email: string;
  role: string;
  status: string;
  timezone: string;
}

// countsMeasured is false where the desktop tells only whether input
// happened (Wayland): key and click counts are then unknown, not zero.
export interface InputMonitoring {
  available: boolean;
  error: string | null;
  countsMeasured: boolean;
  source: string | null;
}

// Whether the desktop tells the window in front; `error` says why not and
// how to turn it on.
export interface WindowTracking {
  available: boolean;
  error: string | null;
}

export interface CurrentSlot {
  slotStartedAt: string;
  segmentSeconds: number;
  activeSeconds: number;
  activityPercentage: number;
  keystrokesCount: number;
  mouseClicksCount: number;
  activityTracked: boolean;
}

export interface IdleInfo {
  idleSince: string;
  idleSeconds: number;
  autoStopAt: string;
}

export interface SyncStatus {
  online: boolean;
  syncing: boolean;
  authExpired: boolean;
  lastSyncAt: string | null;
  lastError: string | null;
  queuedIntervals: number;
  queuedScreenshots: number;
  heldIntervals: number;
  failingIntervals: number;
  failedIntervals: number;
  lastFailure: string | null;
  clockDriftSeconds: number;
  clockDriftFlagged: boolean;
}

export interface LastScreenshot {
  capturedAt: string;
  thumbnailDataUrl: string | null;
  monitorCount: number;
  activeAppName: string | null;
  blurred: boolean;
}

export type AppTracking = 'OFF' | 'APPS' | 'APPS_AND_SITES';

export interface AgentPolicy {
  trackingEnabled: boolean;
  screenshotsPerSlot: number;
  screenshotsPerSlotMin: number;
  screenshotBlur: boolean;
  idleTimeoutSeconds: number | null;
  recordActivity: boolean;
  appTracking: AppTracking;
  captureWindowTitles: boolean;
  requireTask: boolean;
  privateApps: string[];
  dailyLimitSeconds: number | null;
  weeklyLimitSeconds: number | null;
  siteDetail: 'DOMAIN' | 'FULL_URL';
}

export interface PolicyState {
  policy: AgentPolicy;
  version: string | null;
  applied: AgentPolicy | null;
  appliedVersion: string | null;
  requiresAcknowledgement: boolean;
  acknowledgedVersion: string | null;
  updateRequired: boolean;
  minAgentVersion: string | null;
  source: 'CACHE' | 'DEFAULTS' | 'SERVER';
  serverSupported: boolean | null;
}

export interface Notice {
  code: string;
  message: string;
  at: string;
  settingsUrl?: string;
}

export interface StorageStatus {
  capturingPaused: boolean;
  reason: 'DISK_LOW' | 'QUEUE_FULL' | null;
  message: string | null;
  queuedBytes: number;
}

export interface BreakInfo {
  since: string;
  projectId: string;
  taskId: string | null;
}

export type DeviceLinkStatus = 'PENDING' | 'DENIED' | 'EXPIRED' | 'FAILED';

export interface DeviceLink {
  userCode: string;
  verificationUri: string;
  verificationUriComplete: string;
  expiresAt: string;
  status: DeviceLinkStatus;
  message: string | null;
}

export interface TrackingElsewhere {
  deviceName: string;
  since: string;
}

export interface UpdateStatus {
  available: string | null;
  deferred: boolean;
  installing: boolean;
  error: string | null;
}

export interface LimitStatus {
  kind: 'DAILY' | 'WEEKLY' | null;
  limitSeconds: number | null;
  usedSeconds: number | null;
  remainingSeconds: number | null;
  warning: boolean;
  reached: boolean;
  budgetStopProjectId: string | null;
}

export interface StateSnapshot {
  signedIn: boolean;
  user: AuthUser | null;
  apiBase: string | null;
  tracking: boolean;
  projectId: string | null;
  taskId: string | null;
  sessionStartedAt: string | null;
  elapsedSessionSeconds: number;
  todayTotalSeconds: number;
  currentSlot: CurrentSlot | null;
  idle: IdleInfo | null;
  sync: SyncStatus;
  lastScreenshot: LastScreenshot | null;
  inputMonitoring: InputMonitoring;
  platform: string;
  agentVersion: string;
  policy: PolicyState;
  notice: Notice | null;
  pendingStop: Notice | null;
  storage: StorageStatus;
  onBreak: BreakInfo | null;
  deviceLink: DeviceLink | null;
  note: string | null;
  trackingElsewhere: TrackingElsewhere | null;
  autostart: boolean | null;
  update: UpdateStatus;
  deviceSession: boolean;
  limit: LimitStatus | null;
  windowTracking: WindowTracking;
}

export interface TaskDto {
  id: string;
  projectId: string;
  name: string;
  status: string;
}

export interface ProjectDto {
  id: string;
  name: string;
  color: string;
  status: string;
  tasks?: TaskDto[];
}

export interface Selection {
  projectId: string;
  taskId: string | null;
}

// The policy that governs the running timer: the copy applied at its start,
// else the current one.
export function policyInForce(snapshot: StateSnapshot): AgentPolicy {
  return snapshot.policy.applied ?? snapshot.policy.policy;
}

export const SCREEN_PERMISSION_CODES = ['SCREEN_RECORDING_PERMISSION', 'WAYLAND_RESTRICTED', 'SCREEN_CAPTURE_BLOCKED'];

export function isScreenPermissionCode(code: string): boolean {
  return SCREEN_PERMISSION_CODES.includes(code);
}
