// Runs inside the page before its own script (page.addInitScript): plays the
// window shell's message handler from a table of envelopes, records every
// request, and lets the test push ticks through the page's __quorvelEmit.
export function installFakeBridge({ envelopes, ticks }) {
  const requests = [];
  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(`${event.violatedDirective} blocked ${event.blockedURI || 'inline code'}`);
  });
  window.__fakeQuorvel = {
    requests,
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
    },
  };
}
