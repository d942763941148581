// Stands in for the window shell's script message handlers: records every
// request and answers it with whatever the test decides; records the links
// the page hands to the URL opener.

export interface CommandRequest {
  cmd: string;
  args: Record<string, unknown>;
}

export type Answer = (request: CommandRequest) => Promise<unknown>;

// Links the page asked the shell to open, since the last install.
export const openedLinks: string[] = [];

export function installFakeBridge(answer: Answer, openerReply: unknown = { ok: null }): CommandRequest[] {
  const requests: CommandRequest[] = [];
  openedLinks.length = 0;
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage(request: CommandRequest) {
          requests.push(request);
          return answer(request);
        },
      },
      quorvelOpen: {
        postMessage(url: string) {
          openedLinks.push(url);
          return Promise.resolve(openerReply);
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

// A table whose entries may be functions of the request, for commands whose
// answer depends on their arguments or on how often they ran.
export function responder(table: Record<string, unknown | ((args: Record<string, unknown>) => unknown)>): Answer {
  return async ({ cmd, args }) => {
    if (!(cmd in table)) return { error: `unknown command ${cmd}` };
    const entry = table[cmd];
    return typeof entry === 'function' ? entry(args) : entry;
  };
}
