// The page scripts' link to the Keyrona native side, loaded before them in every document.
//
//   KvPage.dispatchMessage(name, userInfo)   sends a named message; `userInfo` is an optional
//                                            dictionary (leave it out for none: {} is sent as {})
//   KvPage.addMessageListener(listener)      `listener(name, userInfo)` gets each named message
//   KvPage.removeMessageListener(listener)   for this document, in order; `userInfo` is
//                                            undefined when the message carries none
//   KvPage.setContextMenuUserInfo(userInfo)  what the context-menu command carries for this page
//
// The document talks to the background worker over one port; the worker knows from that port
// which tab and frame the document is, so a message never names its own page. A document put
// in the back/forward cache loses its port and opens a new one when it is shown again.
(() => {
  if (globalThis.KvPage) {
    return;
  }
  const api = globalThis.browser ?? globalThis.chrome;
  const listeners = new Set();
  let port = null;
  let contextMenuUserInfo;

  const isDictionary = (value) =>
      value !== null && typeof value === 'object' && !Array.isArray(value);

  function deliver(message) {
    if (message?.kind === 'reload') {
      location.reload();
      return;
    }
    if (message?.kind !== 'dispatch' || typeof message.name !== 'string') {
      return;
    }
    const userInfo = isDictionary(message.userInfo) ? message.userInfo : undefined;
    for (const listener of [...listeners]) {
      try {
        listener(message.name, userInfo);
      } catch (error) {
        console.error('keyrona: a message listener failed', error);
      }
    }
  }

  function connect() {
    const opened = api.runtime.connect({name: 'kv-page'});
    opened.onMessage.addListener(deliver);
    opened.onDisconnect.addListener(() => {
      if (port === opened) {
        port = null;
      }
    });
    port = opened;
    if (contextMenuUserInfo) {
      port.postMessage({kind: 'contextMenuUserInfo', userInfo: contextMenuUserInfo});
    }
  }

  function post(message) {
    if (!port) {
      connect();
    }
    try {
      port.postMessage(message);
    } catch {
      // The worker went away between two messages: open a new port and send once more.
      connect();
      port.postMessage(message);
    }
  }

  globalThis.KvPage = Object.freeze({
    dispatchMessage(name, userInfo) {
      if (typeof name !== 'string' || name === '') {
        throw new TypeError('KvPage.dispatchMessage needs a message name');
      }
      const message = {kind: 'message', name};
      if (isDictionary(userInfo)) {
        message.userInfo = userInfo;
      }
      post(message);
    },
    addMessageListener(listener) { listeners.add(listener); },
    removeMessageListener(listener) { listeners.delete(listener); },
    setContextMenuUserInfo(userInfo) {
      contextMenuUserInfo = isDictionary(userInfo) ? userInfo : undefined;
      post({kind: 'contextMenuUserInfo', userInfo: contextMenuUserInfo});
    },
  });

  // Connect at once, so the host's requests for a tab's pages see this document.
  connect();
  addEventListener('pageshow', (event) => {
    if (event.persisted && !port) {
      connect();
    }
  });
})();
