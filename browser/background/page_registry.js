// The documents whose content scripts are connected, one page per document.
//
// Every document that runs the content-script library opens its own port, and the page id is
// chosen here when that port connects; tab and frame come from the sender the browser reports
// for the port, never from a message. When the document goes (navigation, closed tab, frame
// removed) the browser closes its port and the page is forgotten, so a dispatch to it is
// dropped and nothing meant for one site reaches the next document in that tab.
export class PageRegistry {
  constructor() {
    // A fresh prefix per background start keeps ids of an earlier worker from being reused.
    this.prefix = Math.random().toString(36).slice(2, 8);
    this.counter = 0;
    this.pages = new Map();
  }

  // Registers the document behind `port`; returns its page record, or null when the browser
  // did not report the tab and frame it lives in.
  add(port) {
    const sender = port.sender ?? {};
    if (!sender.tab || !Number.isInteger(sender.tab.id) || sender.tab.id < 0 ||
        !Number.isInteger(sender.frameId)) {
      return null;
    }
    this.counter += 1;
    const page = {
      id: `p${this.prefix}.${this.counter}`,
      tab: String(sender.tab.id),
      frameId: sender.frameId,
      port,
      contextMenuUserInfo: undefined,
    };
    this.pages.set(page.id, page);
    return page;
  }

  remove(pageId) { this.pages.delete(pageId); }

  get(pageId) { return typeof pageId === 'string' ? this.pages.get(pageId) ?? null : null; }

  // The tab's pages, its top document first.
  pagesOfTab(tab) {
    const pages = [...this.pages.values()].filter((page) => page.tab === tab);
    pages.sort((a, b) => (a.frameId === 0 ? 0 : 1) - (b.frameId === 0 ? 0 : 1));
    return pages.map((page) => page.id);
  }

  // The most recent top document of the tab.
  activePageOfTab(tab) { return this.pageOfFrame(tab, 0); }

  pageOfFrame(tab, frameId) {
    let found = null;
    for (const page of this.pages.values()) {
      if (page.tab === tab && page.frameId === frameId) {
        found = page;
      }
    }
    return found;
  }
}
