// The page's two settings in the web view's local storage. Storage can be
// missing or refuse access; the page then simply forgets.

export const SERVER_KEY = 'quorvel.server';
export const THEME_KEY = 'quorvel.theme';

// An HTTPS origin chosen at build time (VITE_QUORVEL_SERVER_URL).
export const DEFAULT_SERVER_URL: string = import.meta.env.VITE_QUORVEL_SERVER_URL || 'https://quorvel.example';

export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // a full or disabled storage only costs the convenience
  }
}

export function initialServerUrl(): string {
  return readSetting(SERVER_KEY) || DEFAULT_SERVER_URL;
}

export type Theme = 'light' | 'dark';

export function systemPrefersDark(): boolean {
  try {
    return window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
  } catch {
    return false;
  }
}

export function initialTheme(): Theme {
  const stored = readSetting(THEME_KEY);
  if (stored === null) return systemPrefersDark() ? 'dark' : 'light';
  return stored === 'dark' ? 'dark' : 'light';
}

export function applyTheme(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
  document.documentElement.style.colorScheme = theme;
}

export function currentTheme(): Theme {
  return document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light';
}

export function toggleTheme(): Theme {
  const next: Theme = currentTheme() === 'dark' ? 'light' : 'dark';
  applyTheme(next);
  writeSetting(THEME_KEY, next);
  return next;
}
