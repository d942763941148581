import { act, cleanup, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { secondsAhead, useCountedSeconds } from './hooks';
import { TimerCard } from './screens/tracking/timer_card';
import { signedIn, tracking } from './test/snapshots';

describe('secondsAhead', () => {
  it.each([
    [0, 0],
    [999, 0],
    [1000, 1],
    [1999, 1],
    [2500, 2],
    [60_000, 2], // a core that stopped ticking is not counted past the cap
    [-5000, 0], // a wall clock set back
  ])('%s ms after the snapshot → %s', (elapsed, ahead) => {
    expect(secondsAhead(1_000_000, 1_000_000 + elapsed)).toBe(ahead);
  });
});

// Every value drawn, in order, to catch one that is shown only for a moment.
const drawn: number[] = [];

function Counter({ base, counting, source }: { base: number; counting: boolean; source: object }) {
  const value = useCountedSeconds(base, counting, source);
  drawn.push(value);
  return <p data-testid="counted">{value}</p>;
}

describe('counting between ticks', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
  const shown = () => Number(screen.getByTestId('counted').textContent);

  it('counts whole seconds from each snapshot and re-anchors on the next one', () => {
    const { rerender } = render(<Counter base={675} counting source={{}} />);
    expect(shown()).toBe(675);
    act(() => {
      vi.advanceTimersByTime(999);
    });
    expect(shown()).toBe(675);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(shown()).toBe(676);
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(shown()).toBe(677);

    // The next tick says 680: the page follows it, not its own count.
    rerender(<Counter base={680} counting source={{}} />);
    expect(shown()).toBe(680);
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(shown()).toBe(681);

    // A tick that lags behind the page's count wins too.
    rerender(<Counter base={679} counting source={{}} />);
    expect(shown()).toBe(679);
  });

  it('never draws a new snapshot with the count made for the last one', () => {
    const { rerender } = render(<Counter base={10} counting source={{}} />);
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(shown()).toBe(11);
    drawn.length = 0;
    // The tick for the same second arrives: 11 stays 11, never 12 in between.
    rerender(<Counter base={11} counting source={{}} />);
    expect(drawn).toEqual(drawn.map(() => 11));
    expect(drawn.length).toBeGreaterThan(0);
  });

  it('does not count while stopped', () => {
    render(<Counter base={42} counting={false} source={{}} />);
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(shown()).toBe(42);
  });

  it('shows the running break from its start, every second', () => {
    vi.setSystemTime(new Date('2027-01-15T09:01:05.000Z'));
    const onBreak = { ...signedIn, onBreak: { since: '2027-01-15T09:00:00.000Z', projectId: 'p1', taskId: null } };
    render(<TimerCard snapshot={onBreak} busy={false} blocker={null} projectSelected onMain={() => {}} onTakeBreak={() => {}} />);
    expect(screen.getByTestId('clock').textContent).toBe('00:01:05');
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(screen.getByTestId('clock').textContent).toBe('00:01:07');
    expect(screen.getByText('On break')).toBeDefined();
    expect(screen.getByText('Nothing is recorded until you resume.')).toBeDefined();
  });

  it('counts the session clock and today between ticks while running', () => {
    render(<TimerCard snapshot={tracking} busy={false} blocker={null} projectSelected onMain={() => {}} onTakeBreak={() => {}} />);
    expect(screen.getByTestId('clock').textContent).toBe('00:11:15');
    expect(screen.getByTestId('today').textContent).toBe('Today 3h 11m');
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.getByTestId('clock').textContent).toBe('00:11:16');
  });
});
