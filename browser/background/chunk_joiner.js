// Joins the host's "chunk" frames back into the message they carry (docs/browser-bridge.md):
// slices of one message share an id, arrive in index order and nothing comes between them.
// A sequence that breaks these rules is logged and dropped; the next message starts afresh.
export class ChunkJoiner {
  constructor(log) {
    this.log = log;
    this.pending = null;
  }

  // Takes one "chunk" frame. Returns the joined message object when `frame` was its last
  // slice, otherwise null.
  add(frame) {
    const {id, index, count, data} = frame;
    if (!Number.isInteger(index) || !Number.isInteger(count) || count < 1 || index >= count ||
        typeof data !== 'string') {
      this.drop('a malformed chunk');
      return null;
    }
    if (index === 0) {
      if (this.pending) {
        this.drop('an unfinished chunked message');
      }
      this.pending = {id, count, parts: []};
    } else if (
        !this.pending || this.pending.id !== id || this.pending.count !== count ||
        this.pending.parts.length !== index) {
      this.drop('a chunk out of sequence');
      return null;
    }
    this.pending.parts.push(data);
    if (index + 1 < count) {
      return null;
    }
    const text = this.pending.parts.join('');
    this.pending = null;
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      this.log('dropped a chunked message that is not JSON');
      return null;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message) ||
        typeof message.type !== 'string') {
      this.log('dropped a chunked message without a type');
      return null;
    }
    return message;
  }

  // Any frame other than a chunk ends a chunked message that is still open.
  interrupt() {
    if (this.pending) {
      this.drop('an unfinished chunked message');
    }
  }

  drop(what) {
    this.log(`dropped ${what}`);
    this.pending = null;
  }
}
