// The one native-messaging port to keyrona-extension. When the host exits (or cannot be
// started) the port is opened again after a delay that doubles up to a minute and goes back
// to the start once a host has said hello. A frame posted while no port is open opens one at
// once, so a page message reaches the next host instead of waiting for the timer.
export const kHostName = 'com.nerova.keyrona';

const kFirstRetryMs = 500;
const kLastRetryMs = 60 * 1000;

export class HostConnection {
  // `events.frame(message)` gets every frame the host sends; `events.connected()` runs when a
  // port opens, `events.disconnected(reason)` when one closes.
  constructor(runtime, events, log) {
    this.runtime = runtime;
    this.events = events;
    this.log = log;
    this.port = null;
    this.retryMs = kFirstRetryMs;
    this.retryTimer = null;
    // Counts the ports opened so far, so that an answer meant for one host is not sent to the
    // next one.
    this.generation = 0;
  }

  isConnected() { return this.port !== null; }

  connect() {
    this.cancelRetry();
    if (this.port) {
      return;
    }
    const port = this.runtime.connectNative(kHostName);
    this.port = port;
    this.generation += 1;
    port.onMessage.addListener((message) => {
      if (this.port === port) {
        this.events.frame(message);
      }
    });
    port.onDisconnect.addListener(() => {
      if (this.port !== port) {
        return;
      }
      this.port = null;
      const reason = this.runtime.lastError?.message ?? port.error?.message ?? 'host exited';
      this.log(`native host disconnected: ${reason}`);
      this.events.disconnected(reason);
      this.scheduleRetry();
    });
    this.events.connected();
  }

  // Closes the port on purpose: the host sees end of input and exits. No retry follows; the
  // next connect() or post() opens a new port.
  disconnect() {
    this.cancelRetry();
    const port = this.port;
    if (!port) {
      return;
    }
    this.port = null;
    port.disconnect();
    this.events.disconnected('closed by the extension');
  }

  post(frame) {
    if (!this.port) {
      this.connect();
    }
    try {
      this.port.postMessage(frame);
    } catch (error) {
      this.log(`could not send a ${frame.type} frame: ${error.message}`);
    }
  }

  // A host that said hello is healthy: the next failure is retried quickly again.
  confirmHealthy() { this.retryMs = kFirstRetryMs; }

  scheduleRetry() {
    this.cancelRetry();
    const delay = this.retryMs;
    this.retryMs = Math.min(this.retryMs * 2, kLastRetryMs);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.connect();
    }, delay);
  }

  cancelRetry() {
    if (this.retryTimer !== null) {
      clearTimeout(this.retryTimer);
      this.retryTimer = null;
    }
  }
}
