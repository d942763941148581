import type { RefObject } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

// How many whole seconds the page may count on its own after a snapshot. A
// late tick is bridged; a core that stopped ticking is not papered over.
export const MAX_SECONDS_AHEAD = 2;

export function secondsAhead(anchorMs: number, nowMs: number, max = MAX_SECONDS_AHEAD): number {
  return Math.min(max, Math.max(0, Math.floor((nowMs - anchorMs) / 1000)));
}

// A figure from the snapshot that keeps counting between ticks. Each new
// snapshot (`source`) re-anchors it, so it never drifts from the core's value.
export function useCountedSeconds(base: number, counting: boolean, source: unknown): number {
  const anchor = useMemo(() => Date.now(), [source]);
  // The count belongs to the snapshot it was made for: the first draw of the
  // next snapshot must not add the last one's seconds to its own figure.
  const [ahead, setAhead] = useState({ anchor, seconds: 0 });
  useEffect(() => {
    if (!counting) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      const elapsed = Date.now() - anchor;
      const next = Math.floor(elapsed / 1000) + 1;
      if (next > MAX_SECONDS_AHEAD) return;
      timer = setTimeout(() => {
        setAhead({ anchor, seconds: secondsAhead(anchor, Date.now()) });
        schedule();
      }, next * 1000 - elapsed);
    };
    schedule();
    return () => clearTimeout(timer);
  }, [anchor, counting]);
  return counting && ahead.anchor === anchor ? base + ahead.seconds : base;
}

// The wall clock in milliseconds, refreshed every second while `active`.
export function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusablesIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[inert]'));
}

// Keeps keyboard focus inside an overlay while it is open, and gives it back
// to whatever had it before. Escape calls `onEscape` when one is given.
export function useModalFocus(ref: RefObject<HTMLElement | null>, onEscape?: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  // Taken while rendering: once the page behind turns inert, the browser has
  // already moved focus away from the control that opened the overlay.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  useEffect(() => {
    const root = ref.current;
    if (!root) return undefined;
    // The dialog itself unless it names a control: a long sheet should open
    // at its top, not scrolled to its first link.
    (root.querySelector<HTMLElement>('[data-autofocus]') ?? root).focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && escape.current) {
        event.preventDefault();
        escape.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusablesIn(root);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (event.shiftKey && (active === first || active === root || !root.contains(active))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    root.addEventListener('keydown', onKey);
    return () => {
      root.removeEventListener('keydown', onKey);
      // After the page behind stops being inert.
      if (opener?.isConnected) setTimeout(() => opener.focus(), 0);
    };
  }, []);
}
