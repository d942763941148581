// Stands in for the window shell's script message handler: records every
// request and answers it with whatever the test decides.

export interface CommandRequest {
  cmd: string;
  args: Record<string, unknown>;
}

export type Answer = (request: CommandRequest) => Promise<unknown>;

export function installFakeBridge(answer: Answer): CommandRequest[] {
  const requests: CommandRequest[] = [];
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage(request: CommandRequest) {
          requests.push(request);
          return answer(request);
        },
      },
    },
  };
  return requests;
}

export function removeFakeBridge(): void {
  delete window.webkit;
}

// Answers each command from a fixed table of envelopes; unknown commands get
// the shell's own error string, as the real shell does.
export function envelopes(table: Record<string, unknown>): Answer {
  return async ({ cmd }) => (cmd in table ? table[cmd] : { error: `unknown command ${cmd}` });
}
