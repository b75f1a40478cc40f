// Stand-in for the popup page's own script, which is delivered with the page's markup and
// styles and replaces this file. It shows the bridge working: it defines the global the host
// calls, reports "popupLoaded" and shows the name of the last message from the host.
globalThis.KvPopup = {
  handleNativeMessage(
      name) { document.getElementById('kv-popup').textContent = `Keyrona: ${name}`; },
};
addEventListener('DOMContentLoaded', () => {
  window.webkit.messageHandlers.popup.postMessage({message: 'popupLoaded'});
});
