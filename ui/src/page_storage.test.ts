import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, initialServerUrl, initialTheme, readSetting, DEFAULT_SERVER_URL, toggleTheme, writeSetting } from './page_storage';

function prefersDark(dark: boolean) {
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)', media: query }) as MediaQueryList,
  );
}

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('theme', () => {
  it.each([
    { stored: null, systemDark: true, theme: 'dark' },
    { stored: null, systemDark: false, theme: 'light' },
    { stored: 'dark', systemDark: false, theme: 'dark' },
    { stored: 'light', systemDark: true, theme: 'light' },
    { stored: 'purple', systemDark: true, theme: 'light' },
  ])('stored $stored with a system preference for dark $systemDark → $theme', ({ stored, systemDark, theme }) => {
    if (stored !== null) window.localStorage.setItem('quorvel.theme', stored);
    prefersDark(systemDark);
    expect(initialTheme()).toBe(theme);
  });

  it('toggles the document and remembers the choice', () => {
    applyTheme('light');
    expect(toggleTheme()).toBe('dark');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(window.localStorage.getItem('quorvel.theme')).toBe('dark');
    expect(toggleTheme()).toBe('light');
    expect(window.localStorage.getItem('quorvel.theme')).toBe('light');
  });
});

describe('storage failures', () => {
  const refusingStorage = {
    getItem() {
      throw new DOMException('denied', 'SecurityError');
    },
    setItem() {
      throw new DOMException('full', 'QuotaExceededError');
    },
  } as unknown as Storage;

  it.each([
    {
      name: 'storage itself cannot be reached',
      install: () =>
        vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        }),
    },
    { name: 'every read and write throws', install: () => vi.spyOn(window, 'localStorage', 'get').mockReturnValue(refusingStorage) },
  ])('reads nothing and writes nothing, without throwing, when $name', ({ install }) => {
    install();
    prefersDark(true);

    expect(readSetting('quorvel.server')).toBeNull();
    expect(() => writeSetting('quorvel.server', 'https://other.example')).not.toThrow();
    expect(initialServerUrl()).toBe(DEFAULT_SERVER_URL);
    expect(initialTheme()).toBe('dark');
    expect(() => toggleTheme()).not.toThrow();
  });

  it('prefers the stored server URL to the default', () => {
    expect(initialServerUrl()).toBe(DEFAULT_SERVER_URL);
    writeSetting('quorvel.server', 'https://other.example');
    expect(initialServerUrl()).toBe('https://other.example');
  });
});
