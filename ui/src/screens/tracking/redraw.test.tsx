import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { VNode } from 'preact';
import { tracking } from '../../test/snapshots';
import { ActivityCard } from './activity_card';
import { ProjectPicker } from './picker';

// Every tick draws the tracking screen again; what did not change must leave
// the page untouched, or the web view lays out and paints it once a second.
let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

async function changesOnRedraw(draw: () => VNode): Promise<string[]> {
  root = document.createElement('div');
  document.body.appendChild(root);
  render(draw(), root);
  const seen: string[] = [];
  const observer = new MutationObserver((records) =>
    records.forEach((r) => seen.push(`${r.type} in ${(r.target.parentElement ?? r.target as Element).outerHTML.slice(0, 60)}`)),
  );
  observer.observe(root, { subtree: true, characterData: true, childList: true, attributes: true });
  render(draw(), root);
  await new Promise((resolve) => setTimeout(resolve, 0));
  observer.disconnect();
  return seen;
}

const idleSlot = { ...tracking.currentSlot!, activeSeconds: 0, activityPercentage: 0, keystrokesCount: 0, mouseClicksCount: 0 };
const picker = (requireTask: boolean) => () => (
  <ProjectPicker projects={[]} tasks={[]} projectId="p1" taskId="" requireTask={requireTask} busy={false}
    newTaskName={null} newTaskError={null} switchHint={false} onProject={() => {}} onTask={() => {}}
    onNewTaskName={() => {}} onAddTask={() => {}} />
);

describe('drawing the same state again changes nothing', () => {
  it.each([
    { name: 'activity with counts of zero', draw: () => <ActivityCard slot={{ ...idleSlot }} input={tracking.inputMonitoring} /> },
    { name: 'activity with counts', draw: () => <ActivityCard slot={{ ...tracking.currentSlot! }} input={tracking.inputMonitoring} /> },
    { name: 'activity without counts', draw: () => <ActivityCard slot={{ ...tracking.currentSlot! }} input={{ ...tracking.inputMonitoring, countsMeasured: false }} /> },
    { name: 'activity without a slot', draw: () => <ActivityCard slot={null} input={tracking.inputMonitoring} /> },
    { name: 'picker, no task required', draw: picker(false) },
    { name: 'picker, task required', draw: picker(true) },
  ])('$name', async ({ draw }) => {
    expect(await changesOnRedraw(draw)).toEqual([]);
  });
});
