import { invoke, type CommandArgs } from './bridge';
import { normaliseError } from './command_error';

// Every command the page runs goes through here, so that whatever rejects
// reaches the screens as a CommandError.
export async function runCommand<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (reason) {
    throw normaliseError(reason);
  }
}
