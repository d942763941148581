// The map from the page's controls to the core's commands, with their
// arguments named as the core reads them. Every call rejects with a
// normalised CommandError.
import { openInBrowser } from './bridge';
import { runCommand } from './command';
import { normaliseError } from './command_error';
import type { ProjectDto, Selection, StateSnapshot, TaskDto } from './snapshot';

const snapshotOf = (cmd: string, args?: Record<string, unknown>) => runCommand<StateSnapshot>(cmd, args);

export const commands = {
  getState: () => snapshotOf('get_state'),
  login: (apiBase: string, email: string, password: string) => snapshotOf('login', { apiBase, email, password }),
  logout: () => snapshotOf('logout'),
  listProjects: () => runCommand<ProjectDto[]>('list_projects'),
  lastSelection: () => runCommand<Selection | null>('last_selection'),
  checkScreenPermission: () => runCommand<null>('check_screen_permission'),
  startTimer: (projectId: string, taskId: string | null) => snapshotOf('start_timer', { projectId, taskId }),
  switchTask: (projectId: string, taskId: string | null) => snapshotOf('switch_task', { projectId, taskId }),
  stopTimer: () => snapshotOf('stop_timer'),
  resolveIdle: (keep: boolean) => snapshotOf('resolve_idle', { keep }),
  syncNow: () => snapshotOf('sync_now'),
  refreshPolicy: () => snapshotOf('refresh_policy'),
  acknowledgePolicy: (policyVersion: string) => snapshotOf('acknowledge_policy', { policyVersion }),
  dismissNotice: () => snapshotOf('dismiss_notice'),
  resolveFailed: (retry: boolean) => snapshotOf('resolve_failed', { retry }),
  startDeviceLink: (apiBase: string) => snapshotOf('start_device_link', { apiBase }),
  cancelDeviceLink: () => snapshotOf('cancel_device_link'),
  takeBreak: () => snapshotOf('take_break'),
  resumeBreak: () => snapshotOf('resume_break'),
  setNote: (body: string) => snapshotOf('set_note', { body }),
  createTask: (projectId: string, name: string) => runCommand<TaskDto>('create_task', { projectId, name }),
  setAutostart: (enabled: boolean) => snapshotOf('set_autostart', { enabled }),
  installUpdate: () => snapshotOf('install_update'),
};

// Opens an address in the system browser; rejects like a command.
export async function openLink(url: string): Promise<void> {
  try {
    await openInBrowser(url);
  } catch (reason) {
    throw normaliseError(reason);
  }
}
