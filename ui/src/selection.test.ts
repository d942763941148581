import { describe, expect, it } from 'vitest';
import { chooseSelection, openTasks } from './selection';
import type { ProjectDto } from './snapshot';

const projects: ProjectDto[] = [
  { id: 'p1', name: 'Website', color: '#f00', status: 'ACTIVE', tasks: [
    { id: 't1', projectId: 'p1', name: 'Design', status: 'OPEN' },
    { id: 't2', projectId: 'p1', name: 'Launch', status: 'DONE' },
    { id: 't3', projectId: 'p1', name: 'Review', status: 'IN_PROGRESS' },
  ] },
  { id: 'p2', name: 'Support', color: '#0f0', status: 'ACTIVE' },
];

describe('chooseSelection', () => {
  it.each([
    { name: 'keeps a current project that is still listed', current: { projectId: 'p2', taskId: '' }, last: { projectId: 'p1', taskId: 't1' }, chosen: { projectId: 'p2', taskId: '' } },
    { name: 'takes the remembered project and task', current: { projectId: '', taskId: '' }, last: { projectId: 'p1', taskId: 't3' }, chosen: { projectId: 'p1', taskId: 't3' } },
    { name: 'takes a remembered project without a task', current: { projectId: '', taskId: '' }, last: { projectId: 'p2', taskId: null }, chosen: { projectId: 'p2', taskId: '' } },
    { name: 'falls back to the first project when the remembered one is gone', current: { projectId: '', taskId: '' }, last: { projectId: 'gone', taskId: 'x' }, chosen: { projectId: 'p1', taskId: '' } },
    { name: 'falls back to the first project when the current one is gone', current: { projectId: 'gone', taskId: 't9' }, last: null, chosen: { projectId: 'p1', taskId: '' } },
  ])('$name', ({ current, last, chosen }) => {
    expect(chooseSelection(projects, current, last)).toEqual(chosen);
  });

  it('selects nothing from an empty list', () => {
    expect(chooseSelection([], { projectId: 'p1', taskId: 't1' }, { projectId: 'p1', taskId: null })).toEqual({ projectId: '', taskId: '' });
  });
});

describe('openTasks', () => {
  it('hides finished tasks and copes with projects without tasks', () => {
    expect(openTasks(projects, 'p1').map((task) => task.id)).toEqual(['t1', 't3']);
    expect(openTasks(projects, 'p2')).toEqual([]);
    expect(openTasks(projects, '')).toEqual([]);
  });
});
