// The browser's end of the bridge to keyrona-extension, protocol 1 (docs/browser-bridge.md):
// content-script messages go to the host as "page.message", the host's frames come back to the
// pages, the popup and the browser's tabs and windows, and the host's requests are answered
// from the tabs, windows and runtime APIs. Tab and window ids are the browser's own, in decimal;
// page ids come from the page registry (docs/browser.md explains the mapping).
import {ChunkJoiner} from './chunk_joiner.js';
import {HostConnection} from './host_connection.js';
import {PageRegistry} from './page_registry.js';

export const kPagePortName = 'kv-page';
export const kPopupPortName = 'kv-popup';
export const kPopupPath = 'popup/KvPopup.html';
const kProtocol = 1;

export function isDictionary(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function log(text) { console.log(`keyrona: ${text}`); }

// Browser ids are integers; the bridge carries them as strings.
function browserId(text) {
  return typeof text === 'string' && /^[0-9]{1,15}$/.test(text) ? Number(text) : null;
}

function idText(id) { return Number.isInteger(id) && id >= 0 ? String(id) : null; }

export class Relay {
  constructor(api) {
    this.api = api;
    this.pages = new PageRegistry();
    this.popups = new Set();
    this.popoverSize = null;
    this.nextValidateId = 1;
    this.joiner = new ChunkJoiner(log);
    this.host = new HostConnection(
        api.runtime, {
          frame: (message) => this.onHostFrame(message),
          connected: () => {},
          disconnected: () => this.joiner.interrupt(),
        },
        log);
  }

  start() {
    this.api.runtime.onConnect.addListener((port) => this.onConnect(port));
    this.api.contextMenus?.onClicked.addListener((info, tab) => this.onContextMenu(info, tab));
    this.api.windows?.onFocusChanged.addListener((windowId) => this.validateToolbar(windowId));
    this.host.connect();
  }

  // --- ports of content scripts and of the popup page ---

  onConnect(port) {
    if (port.name === kPagePortName) {
      this.connectPage(port);
    } else if (port.name === kPopupPortName && this.isPopupSender(port.sender)) {
      this.connectPopup(port);
    } else {
      log(`refused a port named "${String(port.name).slice(0, 32)}"`);
      port.disconnect();
    }
  }

  isPopupSender(sender) {
    const popupUrl = this.api.runtime.getURL(kPopupPath);
    const url = sender?.url ?? '';
    return url === popupUrl || url.startsWith(`${popupUrl}?`) || url.startsWith(`${popupUrl}#`);
  }

  connectPage(port) {
    const page = this.pages.add(port);
    if (!page) {
      log('refused a content-script port without a tab');
      port.disconnect();
      return;
    }
    port.onDisconnect.addListener(() => this.pages.remove(page.id));
    port.onMessage.addListener((message) => this.onPageMessage(page, message));
  }

  onPageMessage(page, message) {
    if (!isDictionary(message)) {
      return;
    }
    if (message.kind === 'message') {
      if (typeof message.name !== 'string' || message.name === '') {
        log('dropped a page message without a name');
        return;
      }
      const frame = {type: 'page.message', page: page.id, tab: page.tab, name: message.name};
      if (isDictionary(message.userInfo)) {
        frame.userInfo = message.userInfo;
      }
      this.host.post(frame);
    } else if (message.kind === 'contextMenuUserInfo') {
      page.contextMenuUserInfo = isDictionary(message.userInfo) ? message.userInfo : undefined;
    }
  }

  connectPopup(port) {
    this.popups.add(port);
    port.onDisconnect.addListener(() => this.popups.delete(port));
    port.onMessage.addListener((message) => {
      if (!isDictionary(message) || (message.handler !== 'popup' && message.handler !== 'print')) {
        log('dropped a popup message for an unknown handler');
        return;
      }
      this.host.post({
        type: 'popup.message',
        handler: message.handler,
        body: message.body === undefined ? null : message.body,
      });
    });
    if (this.popoverSize) {
      port.postMessage({kind: 'resize', ...this.popoverSize});
    }
  }

  toPopups(message) {
    for (const port of this.popups) {
      port.postMessage(message);
    }
  }

  onContextMenu(info, tab) {
    const tabId = idText(tab?.id);
    const page = tabId === null ? null : this.pages.pageOfFrame(tabId, info.frameId ?? 0);
    if (!page) {
      log('dropped a context-menu command from a page without the content script');
      return;
    }
    const frame = {
      type: 'contextMenu.command',
      page: page.id,
      tab: page.tab,
      command: String(info.menuItemId),
    };
    if (page.contextMenuUserInfo) {
      frame.userInfo = page.contextMenuUserInfo;
    }
    this.host.post(frame);
  }

  validateToolbar(windowId) {
    const window = idText(windowId);
    if (window !== null && this.host.isConnected()) {
      this.host.post({type: 'toolbar.validate', id: this.nextValidateId++, window});
    }
  }

  // --- frames from the host ---

  onHostFrame(message) {
    if (!isDictionary(message) || typeof message.type !== 'string') {
      log('dropped a host frame without a type');
      return;
    }
    if (message.type === 'chunk') {
      const joined = this.joiner.add(message);
      if (joined) {
        this.handleHostMessage(joined);
      }
      return;
    }
    this.joiner.interrupt();
    this.handleHostMessage(message);
  }

  handleHostMessage(message) {
    const handler = this.hostHandlers[message.type];
    if (!handler) {
      log(`dropped a host frame of unknown type "${message.type.slice(0, 32)}"`);
      return;
    }
    Promise.resolve()
        .then(() => handler.call(this, message))
        .catch((error) => log(`${message.type} failed: ${error?.message ?? error}`));
  }

  hostHandlers = {
    hello(message) {
      if (message.protocol !== kProtocol) {
        log(`host speaks protocol ${message.protocol}, expected ${kProtocol}`);
        return;
      }
      this.host.confirmHealthy();
      return this.api.windows?.getLastFocused().then((window) => this.validateToolbar(window.id));
    },

    'page.dispatch'(message) {
      const page = this.pages.get(message.page);
      if (!page || typeof message.name !== 'string') {
        return;  // the document has gone: nothing is delivered to whatever replaced it
      }
      const delivery = {kind: 'dispatch', name: message.name};
      if (isDictionary(message.userInfo)) {
        delivery.userInfo = message.userInfo;
      }
      page.port.postMessage(delivery);
    },

    'popup.evaluate'(message) {
      if (typeof message.script === 'string') {
        this.toPopups({kind: 'evaluate', script: message.script});
      }
    },

    'popover.resize'(message) {
      if (Number.isInteger(message.width) && Number.isInteger(message.height)) {
        this.popoverSize = {width: message.width, height: message.height};
        this.toPopups({kind: 'resize', ...this.popoverSize});
      }
    },

    'popover.dismiss'() { this.toPopups({kind: 'dismiss'}); },

    'popover.show'(message) {
      const windowId = browserId(message.window);
      if (windowId !== null && this.api.action.openPopup) {
        return this.api.action.openPopup({windowId});
      }
    },

    'page.reload'(message) { this.pages.get(message.page)?.port.postMessage({kind: 'reload'}); },

    async 'tab.activate'(message) {
      const tabId = browserId(message.tab);
      if (tabId !== null) {
        const tab = await this.api.tabs.update(tabId, {active: true});
        await this.api.windows?.update(tab.windowId, {focused: true});
      }
    },

    'tab.close'(message) {
      const tabId = browserId(message.tab);
      if (tabId !== null) {
        return this.api.tabs.remove(tabId);
      }
    },

    async 'toolbar.validation'(message) {
      if (message.enabled === false) {
        await this.api.action.disable();
      } else {
        await this.api.action.enable();
      }
      if (typeof message.badge === 'string') {
        await this.api.action.setBadgeText({text: message.badge});
      }
    },

    async request(message) {
      if (!Number.isInteger(message.id)) {
        log('dropped a request without an id');
        return;
      }
      const generation = this.host.generation;
      let result = null;
      try {
        result = await this.answer(message);
      } catch (error) {
        log(`request ${message.op} failed: ${error?.message ?? error}`);
      }
      if (this.host.isConnected() && this.host.generation === generation) {
        this.host.post({type: 'reply', id: message.id, result: result ?? null});
      }
    },
  };

  async answer(request) {
    switch (request.op) {
      case 'tab.activePage':
        return this.pages.activePageOfTab(request.tab)?.id ?? null;
      case 'tab.pages':
        return this.pages.pagesOfTab(request.tab);
      case 'tab.window': {
        const tabId = browserId(request.tab);
        return tabId === null ? null : idText((await this.api.tabs.get(tabId)).windowId);
      }
      case 'app.activeWindow':
        return idText((await this.api.windows.getLastFocused()).id);
      case 'window.openTab': {
        const windowId = browserId(request.window);
        if (windowId === null || typeof request.url !== 'string') {
          return null;
        }
        const tab = await this.api.tabs.create(
            {windowId, url: request.url, active: request.active !== false});
        return idText(tab.id);
      }
      case 'extension.baseURI':
        return this.api.runtime.getURL('');
      default:
        log(`answered an unknown request op "${String(request.op).slice(0, 32)}" with null`);
        return null;
    }
  }
}
