// Gives the popup page the two script-message handlers it posts to and carries the host's
// calls into it, so the page's own scripts run as they are. Load it before them.
//
//   window.webkit.messageHandlers.popup.postMessage({message, data})   a command to the host
//   window.webkit.messageHandlers.print.postMessage(body)              a line for the host's log
//
// The host calls into the page with scripts of exactly two forms:
//   KvPopup.handleNativeMessage('NAME')
//   KvPopup.handleNativeMessage('NAME','BASE64')
// Extension pages may not evaluate code, so such a script is read, never run: it becomes a
// call of the page's own KvPopup.handleNativeMessage. Any other script is refused and logged.
(() => {
  const kScriptForm =
      /^KvPopup\.handleNativeMessage\('([A-Za-z0-9_.:-]+)'(?:,'((?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?)')?\)$/;

  // The call a host script stands for, as [name] or [name, base64]; null when the script is
  // not of one of the two forms.
  function readScript(script) {
    const match = typeof script === 'string' ? kScriptForm.exec(script) : null;
    if (!match) {
      return null;
    }
    return match[2] === undefined ? [match[1]] : [match[1], match[2]];
  }

  function evaluate(script) {
    const call = readScript(script);
    if (!call) {
      const length = typeof script === 'string' ? script.length : 0;
      console.warn(
          `keyrona: refused a popup script of ${length} characters that is not a ` +
          'KvPopup.handleNativeMessage call');
      return;
    }
    // Like the platform's own evaluation, a failure is only logged and the message is lost.
    try {
      globalThis.KvPopup.handleNativeMessage(...call);
    } catch (error) {
      console.warn(`keyrona: KvPopup.handleNativeMessage('${call[0]}') failed:`, error);
    }
  }

  function resize(width, height) {
    const style = document.documentElement.style;
    style.width = `${width}px`;
    style.height = `${height}px`;
  }

  globalThis.KvPopupBridge = Object.freeze({readScript});

  const api = globalThis.browser ?? globalThis.chrome;
  if (!api?.runtime?.connect) {
    return;  // loaded outside the extension (unit tests read readScript only)
  }
  const port = api.runtime.connect({name: 'kv-popup'});
  port.onMessage.addListener((message) => {
    if (message?.kind === 'evaluate') {
      evaluate(message.script);
    } else if (message?.kind === 'resize') {
      resize(message.width, message.height);
    } else if (message?.kind === 'dismiss') {
      window.close();
    }
  });

  const handler = (name) => Object.freeze({
    postMessage(
        body) { port.postMessage({handler: name, body: body === undefined ? null : body}); },
  });
  globalThis.webkit = Object.freeze({
    messageHandlers: Object.freeze({popup: handler('popup'), print: handler('print')}),
  });
})();
