import type { StateSnapshot } from './snapshot';

export const SIGNED_OUT_TEXT = 'Not signed in';

// One line telling who, if anyone, the agent works for.
export function signInStatus(snapshot: StateSnapshot): string {
  const user = snapshot.user;
  if (!snapshot.signedIn || !user) return SIGNED_OUT_TEXT;
  if (snapshot.sync?.authExpired) {
    const runningTimer = snapshot.tracking ? ' — the timer is still running' : '';
    return `Your session expired. Sign in again to keep syncing${runningTimer}.`;
  }
  return `Signed in as ${user.name} (${user.email})`;
}
