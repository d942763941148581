import { cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { PlayIcon, ShieldIcon, Spinner, StopIcon } from '../../icons';
import type { StateSnapshot } from '../../snapshot';
import { signedIn, tracking, withPatch } from '../../test/snapshots';
import { TimerCard } from './timer_card';

afterEach(cleanup);

const markup = (node: preact.JSX.Element) => render(node).container.innerHTML;

describe('main button icon', () => {
  it('is a spinner while busy, a square while running, the shield while acknowledgement is required, else play', () => {
    const onBreak = { since: new Date().toISOString(), projectId: 'p1', taskId: 't1' };
    const ack = { policy: { requiresAcknowledgement: true } };
    const cases: { name: string; snapshot: StateSnapshot; busy: boolean; icon: preact.JSX.Element }[] = [
      { name: 'ready', snapshot: signedIn, busy: false, icon: <PlayIcon /> },
      { name: 'busy', snapshot: tracking, busy: true, icon: <Spinner /> },
      { name: 'running', snapshot: tracking, busy: false, icon: <StopIcon /> },
      { name: 'on a break', snapshot: { ...signedIn, onBreak }, busy: false, icon: <PlayIcon /> },
      { name: 'acknowledgement required', snapshot: withPatch(signedIn, ack), busy: false, icon: <ShieldIcon size={24} /> },
      { name: 'on a break, acknowledgement required', snapshot: { ...withPatch(signedIn, ack), onBreak }, busy: false,
        icon: <ShieldIcon size={24} /> },
    ];
    for (const c of cases) {
      const expected = markup(c.icon);
      cleanup();
      const { getByTestId } = render(
        <TimerCard snapshot={c.snapshot} busy={c.busy} blocker={null} projectSelected onMain={() => {}} onTakeBreak={() => {}} />,
      );
      expect(getByTestId('main-button').innerHTML, c.name).toBe(expected);
      cleanup();
    }
  });
});
