// The extension's background worker: one relay between the browser and keyrona-extension.
import {Relay} from './background/relay.js';

const api = globalThis.browser ?? globalThis.chrome;
const relay = new Relay(api);

api.runtime.onInstalled.addListener(() => {
  api.contextMenus?.create({id: 'keyrona', title: 'Keyrona', contexts: ['editable', 'page']});
});
relay.start();

// A handle for the worker's developer console (and the browser test): `keyrona.host` is the
// native connection, `keyrona.pages` the connected documents.
globalThis.keyrona = relay;
