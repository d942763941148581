// The page's only way to the core: named commands through the web view's
// script message handler, and events the shell pushes in via a global function.

export type CommandArgs = Record<string, unknown>;

interface CommandRequest {
  cmd: string;
  args: CommandArgs;
}

interface QuorvelMessageHandler {
  postMessage(request: CommandRequest): Promise<unknown>;
}

interface UrlOpenerHandler {
  postMessage(url: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorvel?: QuorvelMessageHandler; quorvelOpen?: UrlOpenerHandler } };
    __quorvelEmit?: (name: string, payload: unknown) => void;
  }
}

export const BRIDGE_UNAVAILABLE = 'The Quorvel command bridge is not available: this page must run inside the Quorvel window.';
export const BAD_REPLY = 'The Quorvel window sent a reply the page cannot read.';

// Resolves with the command's result; rejects with the shell's error value
// as it came (a CommandError object or the shell's own error string).
export async function invoke<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.quorvel;
  if (!handler) throw BRIDGE_UNAVAILABLE;
  return unwrap<T>(() => handler.postMessage({ cmd, args }));
}

export const OPENER_UNAVAILABLE = 'Links cannot be opened here: this page must run inside the Quorvel window.';

// Hands an address to the shell, which opens it in the system browser (http
// and https only). Rejects with the shell's error text.
export async function openInBrowser(url: string): Promise<void> {
  const handler = window.webkit?.messageHandlers?.quorvelOpen;
  if (!handler) throw OPENER_UNAVAILABLE;
  await unwrap<null>(() => handler.postMessage(url));
}

async function unwrap<T>(post: () => Promise<unknown>): Promise<T> {
  let reply: unknown;
  try {
    reply = await post();
  } catch (failure) {
    // The shell answers failures inside the envelope; a rejected post is the
    // web view's own complaint, and only its text means anything to the user.
    throw failure instanceof Error ? failure.message : failure;
  }

  if (typeof reply === 'object' && reply !== null) {
    if ('error' in reply) throw reply.error;
    if ('ok' in reply) return reply.ok as T;
  }
  throw BAD_REPLY;
}

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();

function emit(name: string, payload: unknown): void {
  const forEvent = listeners.get(name);
  if (!forEvent) return; // nobody listens: the event is dropped, as the shell expects
  for (const listener of [...forEvent]) {
    try {
      listener(payload);
    } catch (failure) {
      // One broken listener must not starve the others of the snapshot.
      console.error(`listener of ${name} failed`, failure);
    }
  }
}

export function listen<T>(eventName: string, callback: (payload: T) => void): () => void {
  // A wrapper per call, so that listening twice with one callback gives two
  // independent subscriptions.
  const listener: Listener = (payload) => callback(payload as T);
  let forEvent = listeners.get(eventName);
  if (!forEvent) {
    forEvent = new Set();
    listeners.set(eventName, forEvent);
  }
  forEvent.add(listener);
  return () => {
    forEvent.delete(listener);
    if (forEvent.size === 0 && listeners.get(eventName) === forEvent) listeners.delete(eventName);
  };
}

window.__quorvelEmit = emit;
