import { useEffect, useRef, useState } from 'preact/hooks';
import { commands, openLink } from '../../commands';
import type { CommandError } from '../../command_error';
import { currentTheme, toggleTheme } from '../../page_storage';
import { chooseSelection, openTasks, type PickerSelection } from '../../selection';
import { isScreenPermissionCode, policyInForce, type ProjectDto, type StateSnapshot } from '../../snapshot';
import { blocker as blockerOf, statusPanels, type PanelAction } from '../../status_panels';
import { IdleDialog } from '../idle_dialog';
import { PolicyScreen } from '../policy_screen';
import { ActivityCard } from './activity_card';
import { TrackingHeader } from './header';
import { NoteField } from './note_field';
import { StatusPanels } from './panels';
import { ProjectPicker } from './picker';
import { ScreenshotCard } from './screenshot_card';
import { TimerCard } from './timer_card';

interface Props {
  snapshot: StateSnapshot;
  onSnapshot: (next: StateSnapshot) => void;
}

const FOCUSABLE = 'button, select, input, textarea, a[href], [tabindex]:not([tabindex="-1"])';

export function signedInText(snapshot: StateSnapshot): string {
  return `Signed in as ${snapshot.user?.name} (${snapshot.user?.email})`;
}

export function TrackingScreen({ snapshot, onSnapshot }: Props) {
  const [projects, setProjects] = useState<ProjectDto[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [selection, setSelection] = useState<PickerSelection>({ projectId: '', taskId: '' });
  const [busy, setBusy] = useState(false);
  const [permissionError, setPermissionError] = useState<CommandError | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [policyOpen, setPolicyOpen] = useState(false);
  const [typedNote, setTypedNote] = useState<string | null>(null);
  const [newTaskName, setNewTaskName] = useState<string | null>(null);
  const [newTaskError, setNewTaskError] = useState<string | null>(null);
  const [theme, setTheme] = useState(currentTheme);
  // Handlers that finish after a round trip read the state as it is then.
  const latest = useRef(snapshot);
  latest.current = snapshot;
  const content = useRef<HTMLElement>(null);
  const mainButton = useRef<HTMLButtonElement>(null);
  const newTaskLink = useRef<HTMLButtonElement>(null);
  // A control that goes away with its action (or is disabled while it runs)
  // drops keyboard focus to the page body; once the action is over, focus
  // goes to the control that took its place, unless the user moved it.
  const focusAfter = useRef<(() => HTMLElement | null | undefined) | null>(null);
  useEffect(() => {
    if (busy || !focusAfter.current) return;
    const target = focusAfter.current();
    focusAfter.current = null;
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (target && lost) target.focus();
  });

  const current = snapshot.policy.policy;
  const running = snapshot.tracking;
  const requiresAck = snapshot.policy.requiresAcknowledgement;

  // The one wrapper every action goes through.
  const act = async (run: () => Promise<StateSnapshot | null>) => {
    setBusy(true);
    setActionError(null);
    try {
      const next = await run();
      if (next) onSnapshot(next);
      setPermissionError(null);
    } catch (failure) {
      const error = failure as CommandError;
      if (isScreenPermissionCode(error.code)) setPermissionError(error);
      else if (error.code === 'ACK_REQUIRED') setPolicyOpen(true);
      else setActionError(error.message);
    } finally {
      setBusy(false);
    }
  };

  const loadProjects = async () => {
    try {
      const list = await commands.listProjects();
      setProjects(list);
      setListError(null);
      const last = await commands.lastSelection().catch(() => null);
      setSelection((selected) => chooseSelection(list, selected, last));
    } catch (failure) {
      setListError((failure as CommandError).message);
    }
  };

  useEffect(() => {
    void loadProjects();
  }, []);

  useEffect(() => {
    if (snapshot.tracking && snapshot.projectId) {
      setSelection({ projectId: snapshot.projectId, taskId: snapshot.taskId ?? '' });
    }
  }, [snapshot.tracking, snapshot.projectId, snapshot.taskId]);

  useEffect(() => {
    if (requiresAck && !running) setPolicyOpen(true);
  }, [requiresAck, running]);

  const select = (projectId: string, taskId: string) => {
    setSelection({ projectId, taskId });
    const now = latest.current;
    if (!now.tracking) return;
    if (projectId === (now.projectId ?? '') && taskId === (now.taskId ?? '')) return;
    // Switching to "no task" where a task is required would only stop the timer.
    if (now.policy.policy.requireTask && !taskId) return;
    void act(async () => {
      try {
        return await commands.switchTask(projectId, taskId || null);
      } catch (failure) {
        setSelection({ projectId: now.projectId ?? '', taskId: now.taskId ?? '' });
        throw failure;
      }
    });
  };

  const addTask = async () => {
    const name = newTaskName ?? '';
    const projectId = selection.projectId;
    if (name.trim() === '' || !projectId) return;
    setNewTaskError(null);
    setBusy(true);
    let created;
    try {
      created = await commands.createTask(projectId, name);
    } catch (failure) {
      setNewTaskError((failure as CommandError).message);
      return;
    } finally {
      setBusy(false);
    }
    setNewTaskName(null);
    await loadProjects();
    select(created.projectId || projectId, created.id);
    focusAfter.current = () => newTaskLink.current;
  };

  // The controls after the focused one, outside its own panel, which goes too.
  const dismissNotice = () => {
    const from = document.activeElement;
    if (from instanceof HTMLElement && content.current?.contains(from)) {
      const panel = from.closest('.panel');
      const following = [...content.current.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
        (el) => !panel?.contains(el) && (from.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
      );
      focusAfter.current = () => following.find((el) => el.isConnected && !(el as HTMLButtonElement).disabled);
    }
    void act(commands.dismissNotice);
  };

  const leaveNote = () => {
    if (typedNote === null) return;
    const text = typedNote;
    setTypedNote(null);
    if (text.trim() !== (latest.current.note ?? '').trim()) void act(() => commands.setNote(text));
  };

  const block = blockerOf(snapshot, selection.taskId);

  const onMain = () => {
    if (running) void act(commands.stopTimer);
    else if (snapshot.onBreak) void act(commands.resumeBreak);
    else if (requiresAck) setPolicyOpen(true);
    else void act(() => commands.startTimer(selection.projectId, selection.taskId || null));
  };

  const onPanelAction = (action: PanelAction) => {
    switch (action.kind) {
      case 'open-settings':
        openLink(action.url).catch((failure: CommandError) => setActionError(failure.message));
        break;
      case 'check-permission':
        void act(async () => {
          await commands.checkScreenPermission();
          return null;
        });
        break;
      case 'review-policy':
        setPolicyOpen(true);
        break;
      case 'install-update':
        void act(commands.installUpdate);
        break;
      case 'resolve-failed':
        void act(() => commands.resolveFailed(action.retry));
        break;
    }
  };

  const panels = statusPanels(snapshot, { permissionError, selectedTaskId: selection.taskId });
  const tasks = openTasks(projects, selection.projectId);
  const switchHint =
    running && current.requireTask && !selection.taskId && !!selection.projectId && selection.projectId !== snapshot.projectId;
  const overlayOpen = policyOpen || snapshot.idle !== null;
  const shownError = actionError ?? listError;

  return (
    <div class="tracking">
      <div class="screen" inert={overlayOpen}>
        <TrackingHeader snapshot={snapshot} busy={busy} theme={theme}
          onSyncNow={() => void act(commands.syncNow)} onOpenPolicy={() => setPolicyOpen(true)}
          onToggleTheme={() => setTheme(toggleTheme())} onSignOut={() => void act(commands.logout)} />
        <main class="content" ref={content}>
          <StatusPanels panels={panels} busy={busy} onAction={onPanelAction}
            onDismissNotice={dismissNotice} />
          {shownError && <p class="box error" role="alert" data-testid="action-error">{shownError}</p>}
          <ProjectPicker projects={projects} tasks={tasks} projectId={selection.projectId} taskId={selection.taskId}
            requireTask={current.requireTask} busy={busy} newTaskName={newTaskName} newTaskError={newTaskError}
            switchHint={switchHint} onProject={(id) => select(id, '')} onTask={(id) => select(selection.projectId, id)}
            onNewTaskName={(name) => {
              setNewTaskName(name);
              if (name === null) setNewTaskError(null);
            }}
            onAddTask={() => void addTask()} newTaskRef={newTaskLink} />
          <TimerCard snapshot={snapshot} busy={busy} blocker={block} projectSelected={!!selection.projectId}
            onMain={onMain} mainRef={mainButton} onTakeBreak={() => {
              focusAfter.current = () => mainButton.current;
              void act(commands.takeBreak);
            }} />
          {running && <NoteField note={snapshot.note} typed={typedNote} onType={setTypedNote} onLeave={leaveNote} />}
          <ActivityCard slot={snapshot.currentSlot} input={snapshot.inputMonitoring} />
          <ScreenshotCard shot={snapshot.lastScreenshot} policy={policyInForce(snapshot)} />
        </main>
        <footer class="footer">
          <p>
            <span data-testid="agent-version">Quorvel Desktop Tracker v{snapshot.agentVersion}</span> · by Pembra
          </p>
          <p class="signed-in" data-testid="signed-in-state">{signedInText(snapshot)}</p>
          <div class="footer-row">
            {snapshot.autostart !== null && (
              <label class="check" title="Opens Quorvel when you sign in to your computer. It never starts the timer.">
                <input type="checkbox" checked={snapshot.autostart} disabled={busy}
                  onChange={(e) => {
                    const enabled = e.currentTarget.checked;
                    void act(() => commands.setAutostart(enabled));
                  }} />
                Start at sign-in
              </label>
            )}
            <button type="button" class="link" onClick={() => setPolicyOpen(true)}>What Quorvel records</button>
          </div>
        </footer>
      </div>
      {policyOpen && (
        <PolicyScreen snapshot={snapshot} onSnapshot={onSnapshot} onClose={() => setPolicyOpen(false)}
          covered={snapshot.idle !== null} />
      )}
      {snapshot.idle && (
        <IdleDialog idle={snapshot.idle} busy={busy} onAnswer={(keep) => void act(() => commands.resolveIdle(keep))} />
      )}
    </div>
  );
}
