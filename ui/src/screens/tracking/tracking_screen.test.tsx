import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../../app';
import { TICK_EVENT, type ProjectDto, type StateSnapshot } from '../../snapshot';
import { installFakeBridge, openedLinks, removeFakeBridge, responder, type CommandRequest } from '../../test/fake_bridge';
import { defaultPolicy, signedIn, signedOut, tracking, withPatch } from '../../test/snapshots';

afterEach(() => {
  cleanup();
  removeFakeBridge();
  window.localStorage.clear();
});

const projects: ProjectDto[] = [
  { id: 'p1', name: 'Website', color: '#e33', status: 'ACTIVE', tasks: [
    { id: 't1', projectId: 'p1', name: 'Design', status: 'OPEN' },
    { id: 't2', projectId: 'p1', name: 'Launch', status: 'DONE' },
  ] },
  { id: 'p2', name: 'Support', color: '#3e3', status: 'ACTIVE', tasks: [
    { id: 't3', projectId: 'p2', name: 'Tickets', status: 'OPEN' },
  ] },
];

const LOADING = ['get_state', 'list_projects', 'last_selection'];
const sent = (requests: CommandRequest[]) => requests.filter((r) => !LOADING.includes(r.cmd));

async function showTracking(first: StateSnapshot, table: Parameters<typeof responder>[0] = {}) {
  const requests = installFakeBridge(
    responder({ get_state: { ok: first }, list_projects: { ok: projects }, last_selection: { ok: null }, ...table }),
  );
  render(<App />);
  await screen.findByTestId('main-button');
  await waitFor(() => expect(requests.some((r) => r.cmd === 'list_projects')).toBe(true));
  // let the list and the last selection settle
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return requests;
}

const tick = (snapshot: StateSnapshot) => act(() => window.__quorvelEmit?.(TICK_EVENT, snapshot));
const select = (label: string) => screen.getByRole('combobox', { name: new RegExp(`^${label}`) }) as HTMLSelectElement;
const optionTexts = (label: string) => [...select(label).options].map((o) => o.textContent);
const mainButton = () => screen.getByTestId('main-button') as HTMLButtonElement;

describe('project and task picker', () => {
  it('lists the projects, preselects the last selection and hides finished tasks', async () => {
    const requests = await showTracking(signedIn, { last_selection: { ok: { projectId: 'p1', taskId: 't1' } } });
    expect(requests.map((r) => r.cmd)).toEqual(['get_state', 'list_projects', 'last_selection']);
    expect(optionTexts('Project')).toEqual(['Website', 'Support']);
    expect(select('Project').value).toBe('p1');
    expect(optionTexts('Task')).toEqual(['No specific task', 'Design']);
    expect(select('Task').value).toBe('t1');
  });

  it('selects the first project when the remembered one is gone', async () => {
    await showTracking(signedIn, { last_selection: { ok: { projectId: 'gone', taskId: null } } });
    expect(select('Project').value).toBe('p1');
    expect(select('Task').value).toBe('');
  });

  it('counts a failing last_selection as none', async () => {
    await showTracking(signedIn, { last_selection: { error: 'bad arguments' } });
    expect(select('Project').value).toBe('p1');
    expect(screen.queryByTestId('action-error')).toBeNull();
  });

  it('shows an empty list as such and cannot start', async () => {
    await showTracking(signedIn, { list_projects: { ok: [] } });
    expect(optionTexts('Project')).toEqual(['No projects assigned']);
    expect(select('Project').disabled).toBe(true);
    expect(select('Task').disabled).toBe(true);
    expect(mainButton().disabled).toBe(true);
  });

  it('shows a failed project list as the list error', async () => {
    await showTracking(signedIn, { list_projects: { error: { code: 'OFFLINE', message: 'Cannot reach the Quorvel server: timeout' } } });
    expect((await screen.findByTestId('action-error')).textContent).toBe('Cannot reach the Quorvel server: timeout');
  });

  it('marks a required task and says when a project has none open', async () => {
    const required = withPatch(signedIn, { policy: { policy: { requireTask: true } } });
    const onlyDone = [{ ...projects[0], tasks: [projects[0].tasks![1]] }];
    await showTracking(required, { list_projects: { ok: onlyDone } });
    expect(screen.getByText('Task (required)')).toBeDefined();
    expect(optionTexts('Task')).toEqual(['Choose a task']);
    expect(select('Task').options[0].disabled).toBe(true);
    expect(screen.getByText('This project has no open tasks. Ask its manager to add one.')).toBeDefined();
    expect(mainButton().disabled).toBe(true);
    expect(mainButton().title).toBe('Choose a task first');
  });
});

describe('start, switch and stop', () => {
  it('starts on the selected project without a task, then stops', async () => {
    const running = withPatch(tracking, { taskId: null, projectId: 'p2' });
    const requests = await showTracking(signedIn, { start_timer: { ok: running }, stop_timer: { ok: signedIn } });
    fireEvent.change(select('Project'), { target: { value: 'p2' } });
    expect(mainButton().getAttribute('aria-label')).toBe('Start timer');

    fireEvent.click(mainButton());
    await waitFor(() => expect(mainButton().getAttribute('aria-label')).toBe('Stop timer'));
    expect(screen.getByText('Current session')).toBeDefined();

    fireEvent.click(mainButton());
    await waitFor(() => expect(mainButton().getAttribute('aria-label')).toBe('Start timer'));
    expect(sent(requests)).toEqual([
      { cmd: 'start_timer', args: { projectId: 'p2', taskId: null } },
      { cmd: 'stop_timer', args: {} },
    ]);
  });

  it('switches the running timer when another project or task is chosen', async () => {
    const requests = await showTracking(tracking, {
      switch_task: (args: Record<string, unknown>) => ({ ok: { ...tracking, projectId: args.projectId, taskId: args.taskId } }),
    });
    expect(select('Project').value).toBe('p1');
    expect(select('Task').value).toBe('t1');

    fireEvent.change(select('Project'), { target: { value: 'p2' } });
    await waitFor(() => expect(sent(requests)).toHaveLength(1));
    fireEvent.change(select('Task'), { target: { value: 't3' } });
    await waitFor(() => expect(sent(requests)).toHaveLength(2));
    expect(sent(requests)).toEqual([
      { cmd: 'switch_task', args: { projectId: 'p2', taskId: null } },
      { cmd: 'switch_task', args: { projectId: 'p2', taskId: 't3' } },
    ]);
  });

  it('follows a timer started or switched elsewhere (the tray)', async () => {
    await showTracking(signedIn, { last_selection: { ok: { projectId: 'p1', taskId: 't1' } } });
    tick({ ...tracking, projectId: 'p2', taskId: 't3' });
    expect(select('Project').value).toBe('p2');
    expect(select('Task').value).toBe('t3');
  });

  it('puts the picker back on the running project when a switch is refused', async () => {
    await showTracking(tracking, { switch_task: { error: { code: 'TASK_REQUIRED', message: 'Choose a task first.' } } });
    fireEvent.change(select('Project'), { target: { value: 'p2' } });
    expect((await screen.findByTestId('action-error')).textContent).toBe('Choose a task first.');
    expect(select('Project').value).toBe('p1');
    expect(select('Task').value).toBe('t1');
  });

  it('waits for a task before switching when a task is required', async () => {
    const running = withPatch(tracking, { policy: { policy: { requireTask: true } } });
    const requests = await showTracking(running, {
      switch_task: (args: Record<string, unknown>) => ({ ok: { ...running, projectId: args.projectId, taskId: args.taskId } }),
    });
    fireEvent.change(select('Project'), { target: { value: 'p2' } });
    await act(async () => {});
    expect(sent(requests)).toEqual([]);
    expect(screen.getByText('Choose a task to switch the running timer to this project.')).toBeDefined();
    tick(running); // the selection survives the next tick
    expect(select('Project').value).toBe('p2');

    fireEvent.change(select('Task'), { target: { value: 't3' } });
    await waitFor(() => expect(sent(requests)).toEqual([{ cmd: 'switch_task', args: { projectId: 'p2', taskId: 't3' } }]));
    await waitFor(() => expect(screen.queryByText('Choose a task to switch the running timer to this project.')).toBeNull());
  });

  it('shows a refused start as the action error and clears it with the next action', async () => {
    const queued = withPatch(signedIn, { sync: { queuedIntervals: 1 } });
    await showTracking(queued, {
      start_timer: { error: { code: 'LIMIT_REACHED', message: 'You reached your daily limit.' } },
      sync_now: { ok: queued },
    });
    fireEvent.click(mainButton());
    expect((await screen.findByTestId('action-error')).textContent).toBe('You reached your daily limit.');
    fireEvent.click(screen.getByRole('button', { name: '1 queued' }));
    await waitFor(() => expect(screen.queryByTestId('action-error')).toBeNull());
  });

  it('turns a screen-permission refusal into its panel, which Check again clears', async () => {
    let permission: unknown = { error: { code: 'WAYLAND_RESTRICTED', message: 'Still not allowed.' } };
    const requests = await showTracking(signedIn, {
      start_timer: { error: { code: 'SCREEN_CAPTURE_BLOCKED', message: 'Allow screen capture for Quorvel.', settingsUrl: 'https://help.example/capture' } },
      check_screen_permission: () => permission,
    });
    fireEvent.click(mainButton());
    const panel = await screen.findByTestId('panel-permission');
    expect(within(panel).getByText('Screen capture permission needed')).toBeDefined();
    expect(within(panel).getByText('Allow screen capture for Quorvel.')).toBeDefined();
    expect(screen.queryByTestId('action-error')).toBeNull();

    fireEvent.click(within(panel).getByRole('button', { name: 'Open Settings' }));
    await waitFor(() => expect(openedLinks).toEqual(['https://help.example/capture']));

    fireEvent.click(within(panel).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(within(screen.getByTestId('panel-permission')).getByText('Still not allowed.')).toBeDefined());
    expect(within(screen.getByTestId('panel-permission')).queryByRole('button', { name: 'Open Settings' })).toBeNull();

    permission = { ok: null };
    fireEvent.click(within(screen.getByTestId('panel-permission')).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(screen.queryByTestId('panel-permission')).toBeNull());
    expect(sent(requests).map((r) => r.cmd)).toEqual(['start_timer', 'check_screen_permission', 'check_screen_permission']);
  });

  it('takes a break and resumes it', async () => {
    const onBreak = { ...signedIn, onBreak: { since: new Date().toISOString(), projectId: 'p1', taskId: 't1' } };
    const requests = await showTracking(tracking, { take_break: { ok: onBreak }, resume_break: { ok: tracking } });
    const breakButton = screen.getByRole('button', { name: 'Take a break' });
    expect(breakButton.title).toBe('Pauses all capture. Break time is not tracked.');
    fireEvent.click(breakButton);
    await waitFor(() => expect(mainButton().getAttribute('aria-label')).toBe('Resume'));
    expect(screen.queryByRole('button', { name: 'Take a break' })).toBeNull();
    fireEvent.click(mainButton());
    await waitFor(() => expect(mainButton().getAttribute('aria-label')).toBe('Stop timer'));
    expect(sent(requests).map((r) => r.cmd)).toEqual(['take_break', 'resume_break']);
  });
});

// A control that goes away with the action it ran must not leave keyboard
// focus on the page body: it moves to the control that takes its place.
describe('keyboard focus', () => {
  it('moves from "Take a break" to the main button that now resumes', async () => {
    const onBreak = { ...signedIn, onBreak: { since: new Date().toISOString(), projectId: 'p1', taskId: 't1' } };
    await showTracking(tracking, { take_break: { ok: onBreak } });
    const breakButton = screen.getByRole('button', { name: 'Take a break' });
    breakButton.focus();
    fireEvent.click(breakButton);
    await waitFor(() => expect(mainButton().getAttribute('aria-label')).toBe('Resume'));
    await waitFor(() => expect(document.activeElement).toBe(mainButton()));
  });

  it('moves from the "Dismiss" of a notice to the control after the notice', async () => {
    const withNotice = withPatch(signedIn, {
      notice: { code: 'LIMIT_REACHED', message: 'Your daily limit is used up.', at: '2027-01-15T17:00:00.000Z' },
    });
    await showTracking(withNotice, { dismiss_notice: { ok: signedIn } });
    const dismiss = within(screen.getByTestId('panel-notice')).getByRole('button', { name: 'Dismiss' });
    dismiss.focus();
    fireEvent.click(dismiss);
    await waitFor(() => expect(screen.queryByTestId('panel-notice')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(select('Project')));
  });

  it('moves from the new-task form to the "New task" link, also when the timer switches to the task', async () => {
    const created = { id: 't9', projectId: 'p1', name: 'Bug bash', status: 'OPEN' };
    for (const first of [signedIn, tracking]) {
      let list = projects;
      await showTracking(first, {
        list_projects: () => ({ ok: list }),
        create_task: () => {
          list = [{ ...projects[0], tasks: [...projects[0].tasks!, created] }, projects[1]];
          return { ok: created };
        },
        switch_task: { ok: { ...tracking, taskId: 't9' } },
      });
      fireEvent.click(screen.getByRole('button', { name: 'New task' }));
      fireEvent.input(screen.getByLabelText('Task name'), { target: { value: 'Bug bash' } });
      const add = screen.getByRole('button', { name: 'Add' });
      add.focus();
      fireEvent.click(add);
      await waitFor(() => expect(select('Task').value).toBe('t9'));
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: 'New task' })));
      cleanup();
      removeFakeBridge();
    }
  });
});

describe('new task', () => {
  it('creates the task, lists the projects again and switches the running timer to it', async () => {
    const created = { id: 't9', projectId: 'p1', name: 'Bug bash', status: 'OPEN' };
    let list = projects;
    const requests = await showTracking(tracking, {
      list_projects: () => ({ ok: list }),
      create_task: () => {
        list = [{ ...projects[0], tasks: [...projects[0].tasks!, created] }, projects[1]];
        return { ok: created };
      },
      switch_task: { ok: { ...tracking, taskId: 't9' } },
    });
    fireEvent.click(screen.getByRole('button', { name: 'New task' }));
    const field = screen.getByLabelText('Task name') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(200);
    const add = screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    fireEvent.input(field, { target: { value: '   ' } });
    expect(add.disabled).toBe(true);

    fireEvent.input(field, { target: { value: ' Bug bash ' } });
    fireEvent.click(add);

    await waitFor(() => expect(select('Task').value).toBe('t9'));
    expect(screen.queryByLabelText('Task name')).toBeNull();
    expect(requests.map((r) => r.cmd)).toEqual([
      'get_state', 'list_projects', 'last_selection', 'create_task', 'list_projects', 'last_selection', 'switch_task',
    ]);
    expect(requests.find((r) => r.cmd === 'create_task')?.args).toEqual({ projectId: 'p1', name: ' Bug bash ' });
    expect(requests.at(-1)?.args).toEqual({ projectId: 'p1', taskId: 't9' });
  });

  it('keeps the form open with the message when creation fails', async () => {
    await showTracking(signedIn, { create_task: { error: { code: 'VALIDATION_ERROR', message: 'A task with that name exists.' } } });
    fireEvent.click(screen.getByRole('button', { name: 'New task' }));
    fireEvent.input(screen.getByLabelText('Task name'), { target: { value: 'Design' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect((await screen.findByRole('alert')).textContent).toBe('A task with that name exists.');
    expect(screen.getByLabelText('Task name')).toBeDefined();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('session note', () => {
  it('sends a changed note on Enter and nothing for the same note with spaces', async () => {
    const withNote = { ...tracking, note: 'Draft' };
    const requests = await showTracking(withNote, { set_note: (args: Record<string, unknown>) => ({ ok: { ...withNote, note: args.body } }) });
    const field = screen.getByLabelText('What are you working on?') as HTMLInputElement;
    expect(field.value).toBe('Draft');
    expect(field.placeholder).toBe('Add a note to this session');
    expect(field.maxLength).toBe(1000);

    fireEvent.input(field, { target: { value: '  Draft ' } });
    fireEvent.blur(field);
    await act(async () => {});
    expect(sent(requests)).toEqual([]);

    field.focus();
    fireEvent.input(field, { target: { value: 'Fix the login form ' } });
    tick(withNote); // typing survives ticks
    expect(field.value).toBe('Fix the login form ');
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(sent(requests)).toEqual([{ cmd: 'set_note', args: { body: 'Fix the login form ' } }]));
    await waitFor(() => expect(field.value).toBe('Fix the login form '));
  });

  it('is shown only while the timer runs', async () => {
    await showTracking(signedIn);
    expect(screen.queryByLabelText('What are you working on?')).toBeNull();
  });
});

describe('panels and their actions', () => {
  it('maps each action to its command', async () => {
    const busyState = withPatch(signedIn, {
      notice: { code: 'LIMIT_REACHED', message: 'Your daily limit is used up.', at: '2027-01-15T17:00:00.000Z' },
      sync: { failedIntervals: 2, queuedIntervals: 4 },
      update: { available: '1.4.0' },
    });
    const requests = await showTracking(busyState, {
      dismiss_notice: { ok: busyState },
      resolve_failed: { ok: busyState },
      install_update: { ok: busyState },
      sync_now: { ok: busyState },
    });
    const click = async (name: string, panel?: string) => {
      const scope = panel ? within(screen.getByTestId(panel)) : screen;
      fireEvent.click(scope.getByRole('button', { name }));
      await waitFor(() => expect(scope.getByRole('button', { name })).toHaveProperty('disabled', false));
    };
    await click('Dismiss', 'panel-notice');
    await click('Try again', 'panel-failed');
    await click('Discard', 'panel-failed');
    await click('Update now', 'panel-update');
    await click('4 queued');
    expect(sent(requests)).toEqual([
      { cmd: 'dismiss_notice', args: {} },
      { cmd: 'resolve_failed', args: { retry: true } },
      { cmd: 'resolve_failed', args: { retry: false } },
      { cmd: 'install_update', args: {} },
      { cmd: 'sync_now', args: {} },
    ]);
  });

  it('shows Updating… and disables the button while an update installs', async () => {
    await showTracking(withPatch(signedIn, { update: { available: '1.4.0', installing: true } }));
    const button = within(screen.getByTestId('panel-update')).getByRole('button', { name: 'Updating…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });

  it('opens a notice’s settings page in the browser', async () => {
    await showTracking(withPatch(signedIn, {
      notice: { code: 'SCREEN_RECORDING_PERMISSION', message: 'Allow it.', at: '2027-01-15T17:00:00.000Z', settingsUrl: 'https://help.example/screen' },
    }));
    fireEvent.click(within(screen.getByTestId('panel-notice')).getByRole('button', { name: 'Open Settings' }));
    await waitFor(() => expect(openedLinks).toEqual(['https://help.example/screen']));
  });
});

describe('activity and screenshots', () => {
  it.each([
    { name: 'a tracked slot', slot: tracking.currentSlot, percent: '80%', line: '60/75s active', counts: true },
    { name: 'an untracked slot', slot: { ...tracking.currentSlot!, activityTracked: false }, percent: '—', line: 'Activity not recorded by your organisation', counts: false },
    { name: 'no slot', slot: null, percent: '—', line: 'Start the timer to measure activity', counts: false },
    { name: 'a desktop that tells nothing about input', slot: { ...tracking.currentSlot!, activityTracked: false }, input: { available: false, error: 'this Wayland desktop offers no idle notification interface', countsMeasured: true, source: null }, percent: '—', line: 'Activity is not measured on this desktop', counts: false },
    { name: 'a desktop without counts', slot: tracking.currentSlot, input: { available: true, error: null, countsMeasured: false, source: 'org_kde_kwin_idle' }, percent: '80%', line: '60/75s active', counts: false, noCounts: true },
  ])('describes $name', async ({ slot, input, percent, line, counts, noCounts }) => {
    await showTracking({ ...tracking, tracking: slot !== null, currentSlot: slot, inputMonitoring: input ?? tracking.inputMonitoring });
    expect(screen.getByTestId('activity-percent').textContent).toBe(percent);
    expect(screen.getByTestId('activity-line').textContent).toBe(line);
    expect(screen.queryByText('120')).toBe(counts ? screen.getByText('120') : null);
    expect(screen.queryByText('No key or click counts on this desktop') !== null).toBe(noCounts === true);
    expect(screen.getByRole('heading', { name: /^10-min activity/ }).textContent).toMatch(slot ? /^10-min activity · \S+:10–:20$/ : /^10-min activity$/);
  });

  it('shows the last screenshot with its details', async () => {
    await showTracking({
      ...tracking,
      lastScreenshot: { capturedAt: '2027-01-15T09:12:03.000Z', thumbnailDataUrl: 'data:image/webp;base64,AAAA', monitorCount: 2, activeAppName: 'Firefox', blurred: true },
    });
    expect((screen.getByAltText('Last screenshot') as HTMLImageElement).src).toBe('data:image/webp;base64,AAAA');
    const meta = screen.getByTestId('screenshot-meta').textContent;
    expect(meta).toMatch(/Blurred Firefox · 2 monitors$/);
  });

  it('says when a screenshot has no preview, and what to expect before the first one', async () => {
    await showTracking({
      ...tracking,
      lastScreenshot: { capturedAt: '2027-01-15T09:12:03.000Z', thumbnailDataUrl: null, monitorCount: 1, activeAppName: null, blurred: false },
    });
    expect(screen.getByText('Preview unavailable')).toBeDefined();
    expect(screen.getByTestId('screenshot-meta').textContent).not.toMatch(/monitors|Blurred/);
    cleanup();

    // The applied policy decides, not the current one.
    await showTracking({ ...tracking, policy: { ...tracking.policy, applied: { ...defaultPolicy, screenshotsPerSlot: 0 } } });
    expect(screen.getByTestId('screenshot-plan').textContent).toBe('Screenshots are off for you');
  });
});

describe('header and footer', () => {
  it('shows who is signed in and signs out', async () => {
    const requests = await showTracking(signedIn, { logout: { ok: signedOut } });
    expect(screen.getByText('Ada Lovelace')).toBeDefined();
    expect(screen.getByText('Example Works')).toBeDefined();
    expect(screen.getByTestId('signed-in-state').textContent).toBe('Signed in as Ada Lovelace (ada@example.com)');
    fireEvent.click(screen.getByRole('button', { name: 'Sign out (queued data stays on this device)' }));
    await screen.findByRole('heading', { name: 'Sign in' });
    expect(sent(requests)).toEqual([{ cmd: 'logout', args: {} }]);
  });

  it('switches the theme and remembers it', async () => {
    document.documentElement.dataset.theme = 'light';
    await showTracking(signedIn);
    fireEvent.click(screen.getByRole('button', { name: 'Toggle theme' }));
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(window.localStorage.getItem('quorvel.theme')).toBe('dark');
  });

  it.each([
    { autostart: null, shown: false },
    { autostart: false, shown: true },
  ])('offers Start at sign-in only when autostart is known ($autostart)', async ({ autostart, shown }) => {
    const requests = await showTracking({ ...signedIn, autostart }, { set_autostart: { ok: { ...signedIn, autostart: true } } });
    const box = screen.queryByLabelText('Start at sign-in') as HTMLInputElement | null;
    expect(box !== null).toBe(shown);
    if (!box) return;
    expect(box.closest('label')?.title).toBe('Opens Quorvel when you sign in to your computer. It never starts the timer.');
    fireEvent.click(box);
    await waitFor(() => expect((screen.getByLabelText('Start at sign-in') as HTMLInputElement).checked).toBe(true));
    expect(sent(requests)).toEqual([{ cmd: 'set_autostart', args: { enabled: true } }]);
  });

  it('shows the version line', async () => {
    await showTracking(signedIn);
    expect(screen.getByTestId('agent-version').parentElement?.textContent).toBe('Quorvel Desktop Tracker v1.3.0 · by Pembra');
  });
});

describe('a tick with an unchanged state', () => {
  const zeroCounts = withPatch(tracking, {
    currentSlot: { activeSeconds: 0, activityPercentage: 0, keystrokesCount: 0, mouseClicksCount: 0 },
  });
  it.each([
    { name: 'tracking, counts of zero', snapshot: zeroCounts },
    { name: 'tracking', snapshot: tracking },
    { name: 'stopped', snapshot: signedIn },
  ])('leaves the page untouched: $name', async ({ snapshot }) => {
    await showTracking(snapshot);
    tick(structuredClone(snapshot));
    const seen: string[] = [];
    const observer = new MutationObserver((records) =>
      records.forEach((r) => seen.push(`${r.type} in ${(r.target.parentElement ?? (r.target as Element)).outerHTML.slice(0, 80)}`)),
    );
    observer.observe(document.body, { subtree: true, characterData: true, childList: true, attributes: true });
    tick(structuredClone(snapshot));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    observer.disconnect();
    expect(seen).toEqual([]);
  });
});
