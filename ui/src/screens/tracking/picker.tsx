import type { Ref } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import type { ProjectDto, TaskDto } from '../../snapshot';

interface Props {
  projects: ProjectDto[];
  tasks: TaskDto[];
  projectId: string;
  taskId: string;
  requireTask: boolean;
  busy: boolean;
  newTaskName: string | null;
  newTaskError: string | null;
  switchHint: boolean;
  onProject: (projectId: string) => void;
  onTask: (taskId: string) => void;
  onNewTaskName: (name: string | null) => void;
  onAddTask: () => void;
  newTaskRef?: Ref<HTMLButtonElement>;
}

export function ProjectPicker(props: Props) {
  const { projects, tasks, projectId, taskId, requireTask, busy, newTaskName } = props;
  const nameField = useRef<HTMLInputElement>(null);
  const formOpen = newTaskName !== null;
  useEffect(() => {
    if (formOpen) nameField.current?.focus();
  }, [formOpen]);

  return (
    <section class="card picker" aria-label="Project and task">
      <label class="field">
        <span class="field-label">Project</span>
        <select value={projectId} disabled={busy || projects.length === 0}
          onChange={(e) => props.onProject(e.currentTarget.value)}>
          {projects.length === 0 && <option value="">No projects assigned</option>}
          {projects.map((project) => <option key={project.id} value={project.id}>{project.name}</option>)}
        </select>
      </label>
      <label class="field">
        <span class="field-label">{requireTask ? 'Task (required)' : 'Task'}</span>
        <select value={taskId} disabled={busy || !projectId} onChange={(e) => props.onTask(e.currentTarget.value)}>
          {requireTask ? <option value="" disabled>Choose a task</option> : <option value="">No specific task</option>}
          {tasks.map((task) => <option key={task.id} value={task.id}>{task.name}</option>)}
        </select>
      </label>
      {formOpen ? (
        <form class="new-task" onSubmit={(e) => { e.preventDefault(); props.onAddTask(); }}>
          <input ref={nameField} type="text" aria-label="Task name" placeholder="Task name" maxLength={200}
            value={newTaskName} onInput={(e) => props.onNewTaskName(e.currentTarget.value)}
            onKeyDown={(e) => { if (e.key === 'Escape') props.onNewTaskName(null); }} />
          <button type="submit" class="button small" disabled={newTaskName.trim() === '' || busy}>Add</button>
          <button type="button" class="button small secondary" onClick={() => props.onNewTaskName(null)}>Cancel</button>
        </form>
      ) : (
        <button ref={props.newTaskRef} type="button" class="link" disabled={busy || !projectId}
          onClick={() => props.onNewTaskName('')}>
          New task
        </button>
      )}
      {props.newTaskError && <p class="form-error" role="alert">{props.newTaskError}</p>}
      {requireTask && projectId && tasks.length === 0 && (
        <p class="hint">This project has no open tasks. Ask its manager to add one.</p>
      )}
      {props.switchHint && <p class="hint" role="status">Choose a task to switch the running timer to this project.</p>}
    </section>
  );
}
