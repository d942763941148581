// The failure value of every command, as the page uses it.
export interface CommandError {
  code: string;
  message: string;
  settingsUrl?: string;
}

export const UNKNOWN_CODE = 'UNKNOWN';
export const UNEXPECTED_MESSAGE = 'Unexpected error';

// The core always sends a CommandError; anything else is a shell-level failure
// such as bad arguments, and is marked "UNKNOWN" so the page can tell them apart.
export function normaliseError(reason: unknown): CommandError {
  if (typeof reason === 'object' && reason !== null && 'code' in reason && 'message' in reason) {
    return reason as CommandError;
  }
  return {
    code: UNKNOWN_CODE,
    message: typeof reason === 'string' ? reason : UNEXPECTED_MESSAGE,
  };
}
