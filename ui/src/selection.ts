import type { ProjectDto, Selection, TaskDto } from './snapshot';

export interface PickerSelection {
  projectId: string; // '' = none
  taskId: string; // '' = none
}

// After (re)loading the list: keep the current project while it is still
// listed, else the remembered one, else the first project.
export function chooseSelection(
  projects: ProjectDto[],
  current: PickerSelection,
  last: Selection | null,
): PickerSelection {
  const listed = (id: string | null | undefined) => !!id && projects.some((project) => project.id === id);
  if (listed(current.projectId)) return current;
  if (last && listed(last.projectId)) return { projectId: last.projectId, taskId: last.taskId ?? '' };
  return { projectId: projects[0]?.id ?? '', taskId: '' };
}

// The tasks a user may pick: everything not finished.
export function openTasks(projects: ProjectDto[], projectId: string): TaskDto[] {
  const project = projects.find((p) => p.id === projectId);
  return (project?.tasks ?? []).filter((task) => task.status !== 'DONE');
}
