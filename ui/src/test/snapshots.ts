import type { StateSnapshot } from '../snapshot';

export const signedOut: StateSnapshot = {
  signedIn: false,
  user: null,
  apiBase: null,
  tracking: false,
  sync: { online: true, syncing: false, authExpired: false },
  platform: 'linux',
  agentVersion: '1.3.0',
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
};
