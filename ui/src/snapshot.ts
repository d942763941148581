// The core's whole state as one object, returned by most commands and pushed
// every second as the tick event. Only the members the page reads so far are
// spelled out; the rest pass through untouched.

export const TICK_EVENT = 'quorvel://tick';

export interface AuthUser {
  id?: string;
  organizationId?: string;
  organizationName?: string;
  name: string;
  email: string;
  role?: string;
  status?: string;
  timezone?: string;
}

export interface SyncStatus {
  authExpired?: boolean;
  [member: string]: unknown;
}

export interface StateSnapshot {
  signedIn: boolean;
  user: AuthUser | null;
  agentVersion: string;
  tracking?: boolean;
  sync?: SyncStatus;
  [member: string]: unknown;
}
