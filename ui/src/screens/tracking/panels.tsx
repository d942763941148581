import { CloseIcon } from '../../icons';
import type { Panel, PanelAction } from '../../status_panels';

interface Props {
  panels: Panel[];
  busy: boolean;
  onAction: (action: PanelAction) => void;
  onDismissNotice: () => void;
}

function actionLabel(action: PanelAction): string {
  switch (action.kind) {
    case 'open-settings':
      return 'Open Settings';
    case 'check-permission':
      return 'Check again';
    case 'review-policy':
      return 'Review the change';
    case 'install-update':
      return action.installing ? 'Updating…' : 'Update now';
    case 'resolve-failed':
      return action.retry ? 'Try again' : 'Discard';
  }
}

// Links and the policy screen need no round trip; everything else waits for
// the core and so pauses while another command runs.
const actionDisabled = (action: PanelAction, busy: boolean) =>
  (action.kind === 'install-update' && action.installing) ||
  (busy && action.kind !== 'open-settings' && action.kind !== 'review-policy');

export function StatusPanels({ panels, busy, onAction, onDismissNotice }: Props) {
  if (panels.length === 0) return null;
  return (
    <div class="panels">
      {panels.map((panel) => (
        <section key={panel.id} class={`panel ${panel.tone}`} data-testid={`panel-${panel.id}`}
          aria-labelledby={`panel-title-${panel.id}`}>
          <div class="panel-head">
            <h2 id={`panel-title-${panel.id}`} class="panel-title">{panel.title}</h2>
            {panel.dismissible && (
              <button type="button" class="icon-button small" aria-label="Dismiss" title="Dismiss" disabled={busy}
                onClick={onDismissNotice}>
                <CloseIcon />
              </button>
            )}
          </div>
          {panel.body.map((line) => <p class="panel-body" key={line}>{line}</p>)}
          {panel.actions.length > 0 && (
            <div class="panel-actions">
              {panel.actions.map((action) => (
                <button type="button" class="button small" key={actionLabel(action)}
                  disabled={actionDisabled(action, busy)} onClick={() => onAction(action)}>
                  {actionLabel(action)}
                </button>
              ))}
            </div>
          )}
        </section>
      ))}
    </div>
  );
}
