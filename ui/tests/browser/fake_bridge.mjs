// Runs inside the page before its own script (page.addInitScript): plays the
// window shell's message handlers from a table of envelopes, records every
// request and every link handed to the URL opener, and lets the test push
// ticks through the page's __quorvelEmit.
export function installFakeBridge({ envelopes, ticks, settings = {} }) {
  const requests = [];
  const opened = [];
  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(`${event.violatedDirective} blocked ${event.blockedURI || 'inline code'}`);
  });
  for (const [key, value] of Object.entries(settings)) window.localStorage.setItem(key, value);
  window.__fakeQuorvel = {
    requests,
    opened,
    violations,
    pushTick(index) {
      window.__quorvelEmit('quorvel://tick', ticks[index]);
    },
  };
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage(request) {
          requests.push(JSON.parse(JSON.stringify(request)));
          const envelope = request.cmd in envelopes ? envelopes[request.cmd] : { error: `unknown command ${request.cmd}` };
          return Promise.resolve(structuredClone(envelope));
        },
      },
      quorvelOpen: {
        postMessage(url) {
          opened.push(url);
          return Promise.resolve({ ok: null });
        },
      },
    },
  };
}
