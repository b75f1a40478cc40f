#!/usr/bin/env node
// Checks an installed Keyrona against a real browser: headless Chromium, with a fresh profile
// and so no manifest of its own, loads the installed extension and reaches keyrona-extension
// through the system-wide host manifest alone (Debian's Chromium reads
// /etc/chromium/native-messaging-hosts/).
//
//   node installed_host_test.mjs --extension /usr/share/keyrona/browser-extension \
//       --host /usr/bin/keyrona-extension --version 1.0.0        # after installing
//   node installed_host_test.mjs --extension ... --expect absent    # after removing
//
// Present: the port opened from the extension's worker gets the host's hello with the version,
// the host that runs is the installed program, and a page message is answered over the port.
// Absent: Chromium finds no host. `--profile DIR` uses a prepared profile folder instead of a
// fresh one (to try the test against a per-user manifest). Prints one line per check and a
// count; exit status 0 when every check passed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {chromium} from 'playwright-core';

import {CheckFailure, expect, expectEqual, waitFor as waitUntil} from './checks.mjs';

const kHostName = 'com.nerova.keyrona';
const kWaitMs = 10000;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const extensionDir = path.resolve(option('--extension', '/usr/share/keyrona/browser-extension'));
const hostPath = option('--host', '/usr/bin/keyrona-extension');
const expectedVersion = option('--version', undefined);
const expectation = option('--expect', 'present');
const chromiumPath = option('--chromium', '/usr/bin/chromium');
if (!['present', 'absent'].includes(expectation) ||
    (expectation === 'present' && expectedVersion === undefined)) {
  console.error(
      'usage: installed_host_test.mjs --extension DIR [--host PATH] ' +
      '(--version VERSION | --expect absent) [--profile DIR] [--chromium PATH]');
  process.exit(2);
}

// Every wait is bounded by kWaitMs unless it says otherwise.
function waitFor(what, probe, timeoutMs = kWaitMs) {
  return waitUntil(what, probe, timeoutMs);
}

// The pids of running processes whose program is `program`.
function processesRunning(program) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === program;
    } catch {
      return false;
    }
  });
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'keyrona-installed-'));
const home = path.join(root, 'home');
const profileDir = option('--profile', path.join(root, 'profile'));
// The host inherits Chromium's environment: private folders, so nothing of the machine's own
// user is read or written, and no network.
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, 'config'),
  XDG_DATA_HOME: path.join(home, 'data'),
  KEYRONA_NETWORK: 'offline',
};

const results = [];
async function check(name, body) {
  if (results.includes('failed')) {
    console.log(`skip ${name}: not run after a failure`);
    return;
  }
  try {
    await body();
    results.push('passed');
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push('failed');
    console.log(`FAIL ${name}: ${error instanceof CheckFailure ? error.message : error.stack}`);
  }
}

let context = null;
let worker = null;

// Opens a native port from the extension's worker; its frames and the reason it closed
// collect in the worker's `installedHostCheck`.
function openPort() {
  return worker.evaluate((name) => {
    const port = chrome.runtime.connectNative(name);
    const record = {port, frames: [], closed: null};
    port.onMessage.addListener((frame) => record.frames.push(frame));
    port.onDisconnect.addListener(() => {
      record.closed = chrome.runtime.lastError?.message ?? 'closed';
    });
    globalThis.installedHostCheck = record;
  }, kHostName);
}

const portState = () =>
    worker.evaluate(() => ({frames: installedHostCheck.frames, closed: installedHostCheck.closed}));

try {
  await check('the installed extension runs in headless Chromium', async () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'manifest.json'), 'utf8'));
    expect(typeof manifest.key === 'string', 'the installed manifest.json carries the key');
    fs.mkdirSync(home, {recursive: true});
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: chromiumPath,
      headless: true,
      env,
      ignoreDefaultArgs: ['--disable-extensions'],
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--disable-extensions-except=${extensionDir}`,
        `--load-extension=${extensionDir}`,
      ],
    });
    worker = context.serviceWorkers()[0] ??
        await context.waitForEvent('serviceworker', {timeout: kWaitMs});
    expectEqual(
        new URL(worker.url()).pathname, '/background.js', 'the worker of the installed extension');
  });

  if (expectation === 'present') {
    await check('a native port reaches the installed host, which says hello', async () => {
      await openPort();
      const state = await waitFor('the first frame', async () => {
        const now = await portState();
        return now.frames.length > 0 || now.closed ? now : undefined;
      });
      expectEqual(state.closed, null, 'the port closed');
      expectEqual(
          state.frames[0], {type: 'hello', protocol: 1, version: expectedVersion}, 'first frame');
      expect(
          processesRunning(hostPath).length > 0,
          `no process runs ${hostPath}: another host answered`);
    });

    await check('the installed host answers a page message over the port', async () => {
      await worker.evaluate(() => installedHostCheck.port.postMessage({
        type: 'page.message',
        page: 'installed-check',
        tab: '1',
        name: 'zIconClicked',
        userInfo: {domain: 'example.com'},
      }));
      const answer = await waitFor('the answer', async () => {
        const now = await portState();
        expectEqual(now.closed, null, 'the port closed');
        return now.frames.find((frame) => frame.type === 'page.dispatch');
      });
      expectEqual(
          answer, {
            type: 'page.dispatch',
            page: 'installed-check',
            name: 'show_secrets_list_for_frame',
            userInfo: {isLoggedIn: false},
          },
          'answer');
    });
  } else {
    await check('Chromium finds no host once the package is gone', async () => {
      await openPort();
      const state = await waitFor('the port to close', async () => {
        const now = await portState();
        return now.closed || now.frames.length > 0 ? now : undefined;
      });
      expectEqual(state.frames, [], 'frames from a host');
      expectEqual(
          state.closed, 'Specified native messaging host not found.', 'why the port closed');
    });
  }
} finally {
  await context?.close();
  if (!results.includes('failed')) {
    fs.rmSync(root, {recursive: true, force: true});
  } else {
    console.log(`installed: kept ${root} for inspection`);
  }
}

const count = (what) => results.filter((r) => r === what).length;
console.log(`installed: ${count('passed')} passed, ${count('failed')} failed`);
process.exit(count('failed') === 0 && results.length > 0 ? 0 : 1);
