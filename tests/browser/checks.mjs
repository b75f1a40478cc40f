// What the real-browser scripts check with: a failed check, equality of JSON-like values, and
// polling until a probe answers.
import {isDeepStrictEqual} from 'node:util';

export class CheckFailure extends Error {}

export function expect(condition, message) {
  if (!condition) {
    throw new CheckFailure(message);
  }
}

export function expectEqual(actual, expected, what) {
  expect(
      isDeepStrictEqual(actual, expected),
      `${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
}

// Polls `probe` until it returns something other than undefined, false or null, or fails at
// the deadline with `what`.
export async function waitFor(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false && value !== null) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new CheckFailure(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
