#!/usr/bin/env node
// The real-browser test: headless Chromium loads the extension in browser/ and talks to
// keyrona-extension over Chromium's own native messaging.
//
//   node browser_test.mjs --host build/dev/bin/keyrona-extension --extension browser \
//       --devserver build/dev/bin/keyrona-devserver --keyrona build/dev/bin/keyrona
//
// keyrona-devserver stands in for the password server, and the user is signed in with
// `keyrona signin --headless` before Chromium starts the host, so the host can load the vault.
//
// Chromium starts the host through a small wrapper in the test's folder, which keeps each host
// instance's stderr and exit status. Some checks need scenes the real host cannot be made to
// play yet; for them the wrapper starts fixture/scripted_host.mjs instead. Every wait has a
// deadline; the first failed check stops the run.
import {spawn, spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import fs from 'node:fs';
import {createServer} from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {CheckFailure, expect, expectEqual, waitFor as waitUntil} from './checks.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kWaitMs = 8000;
const kWholeRunMs = 80000;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const hostPath = path.resolve(option('--host', 'build/dev/bin/keyrona-extension'));
const extensionSource = path.resolve(option('--extension', path.join(here, '../../browser')));
const chromiumPath = option('--chromium', '/usr/bin/chromium');
const devServerPath = path.resolve(option('--devserver', 'build/dev/bin/keyrona-devserver'));
const keyronaPath = path.resolve(option('--keyrona', 'build/dev/bin/keyrona'));

// --- small helpers ---

// Every wait is bounded by kWaitMs unless it says otherwise.
function waitFor(what, probe, timeoutMs = kWaitMs) {
  return waitUntil(what, probe, timeoutMs);
}

function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return undefined;
  }
}

function shellQuote(text) { return `'${text.replaceAll('\'', '\'\\\'\'')}'`; }

// Chromium's id for an extension: the first 32 hex digits of the SHA-256 of its DER public
// key, written with the letters a to p.
function extensionIdOf(manifest) {
  const hash = createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex');
  return [...hash.slice(0, 32)].map((d) => String.fromCharCode(97 + parseInt(d, 16))).join('');
}

// --- the test's world: folders, host wrapper, extension copy, web server ---

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'keyrona-browser-'));
const profileDir = path.join(root, 'profile');
const hostsDir = path.join(root, 'hosts');
const extensionDir = path.join(root, 'extension');
const wrapperPath = path.join(root, 'host-wrapper.sh');
fs.mkdirSync(hostsDir);
const home = path.join(root, 'home');
// The stand-in server's addresses and CA, once it runs.
let serverEnv = null;
let devServer = null;

// What the host and `keyrona signin` run with: private folders, and the stand-in server.
function programEnv() {
  return {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    KEYRONA_NETWORK: serverEnv ? 'online' : 'offline',
    KEYRONA_DATA_DIR: path.join(home, 'keyrona-data'),
    KEYRONA_APP_GROUP_DIR: path.join(home, 'app-group'),
    ...serverEnv,
  };
}

// Starts keyrona-devserver on a free port; resolves with its base URL (its first stdout line).
function startDevServer() {
  const stateDir = path.join(root, 'devserver');
  devServer = spawn(devServerPath, ['--port', '0', '--state-dir', stateDir], {
    stdio: ['ignore', 'pipe', fs.openSync(path.join(root, 'devserver.log'), 'w')],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    devServer.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        resolve({url: out.split('\n')[0], ca: path.join(stateDir, 'ca.pem')});
      }
    });
    devServer.on('exit', (code) => reject(new CheckFailure(`keyrona-devserver exited (${code})`)));
  });
}

// Chromium runs this as the native host; what it starts is chosen by the test.
function useHost(command) {
  const exports = Object.entries(programEnv())
                      .map(([name, value]) => `export ${name}=${shellQuote(value)}`)
                      .join('\n');
  // A running shell reads its script as it goes: replace the file, never rewrite it in place.
  fs.writeFileSync(
      `${wrapperPath}.new`, `#!/bin/sh
record=${shellQuote(hostsDir)}/$$
${exports}
printf '%s\n' "$@" >"$record.args"
# An asynchronous command's stdin would be /dev/null: hand it the browser's pipe through fd 3.
exec 3<&0
${command} "$@" <&3 3<&- 2>"$record.log" &
echo $! >"$record.pid"
wait $!
echo $? >"$record.status"
`,
      {mode: 0o755});
  fs.renameSync(`${wrapperPath}.new`, wrapperPath);
}

// The host instances Chromium has started, oldest first: wrapper id, host pid, log, status.
function hostInstances() {
  return fs.readdirSync(hostsDir)
      .filter((name) => name.endsWith('.pid'))
      .map((name) => {
        const record = path.join(hostsDir, name.slice(0, -4));
        return {
          record,
          started: fs.statSync(`${record}.pid`).mtimeMs,
          pid: Number(readText(`${record}.pid`)),
          log: () => readText(`${record}.log`) ?? '',
          // What Chromium passed: the calling extension's origin first.
          args: () => (readText(`${record}.args`) ?? '').split('\n').filter(Boolean),
          // The wrapper may have created the file and not yet written it.
          status: () => readText(`${record}.status`)?.trim() || undefined,
        };
      })
      .filter((host) => host.pid > 0)
      .sort((a, b) => a.started - b.started);
}

// What a host that did not exit is doing, for the failure message.
function processReport(pid) {
  const state = readText(`/proc/${pid}/status`)?.match(/^State:.*$/m)?.[0];
  if (!state) {
    return `host ${pid} is gone`;
  }
  const fds = fs.readdirSync(`/proc/${pid}/fd`)
                  .map((fd) => `${fd}->${fs.readlinkSync(`/proc/${pid}/fd/${fd}`)}`);
  const threads = fs.readdirSync(`/proc/${pid}/task`)
                      .map((task) => readText(`/proc/${pid}/task/${task}/wchan`));
  return `host ${pid} ${state}, fds ${fds.join(' ')}, threads waiting in ${threads.join(' ')}`;
}


function copyExtension() {
  fs.cpSync(extensionSource, extensionDir, {recursive: true});
  fs.mkdirSync(path.join(extensionDir, 'test'));
  fs.copyFileSync(
      path.join(here, 'fixture/test_content.js'), path.join(extensionDir, 'test/test_content.js'));
  fs.copyFileSync(
      path.join(here, 'fixture/test_popup.js'), path.join(extensionDir, 'popup/KvPopup.js'));
  const manifestPath = path.join(extensionDir, 'manifest.json');
  const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
  manifest.content_scripts[0].js.push('test/test_content.js');
  fs.writeFileSync(manifestPath, JSON.stringify(manifest, null, 2));
  return manifest;
}

function startServer() {
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1);
    const body = ['page.html', 'frame.html', 'login.html'].includes(name) ?
        readText(path.join(here, 'fixture', name)) :
        undefined;
    response.writeHead(body ? 200 : 404, {'content-type': 'text/html; charset=utf-8'});
    response.end(body ?? 'not found');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- talking to the test page's content scripts ---

async function received(frame) {
  return frame.evaluate(
      () => [...document.querySelectorAll('#kv-received > li')].map(
          (item) => JSON.parse(item.textContent)));
}

async function waitForReceived(frame, count) {
  await frame.waitForFunction(
      (n) => document.querySelectorAll('#kv-received > li').length >= n, count, {timeout: kWaitMs});
  return received(frame);
}

async function postToContentScript(frame, request) {
  await frame.evaluate((r) => window.postMessage({kvTest: r}, '*'), request);
}

async function send(frame, name, ...userInfo) {
  await postToContentScript(
      frame, userInfo.length ? {op: 'send', name, userInfo: userInfo[0]} : {op: 'send', name});
}

// Sends one message and returns the one message that comes back to the same document.
async function roundTrip(frame, name, ...userInfo) {
  const before = (await received(frame)).length;
  await send(frame, name, ...userInfo);
  const after = await waitForReceived(frame, before + 1);
  return after[before];
}

async function whenReady(frame) {
  await frame.waitForFunction(
      () => document.documentElement.dataset.kvReady === 'yes', null, {timeout: kWaitMs});
}

// --- checks ---

const outcomes = [];

async function check(name, body) {
  if (outcomes.some((outcome) => outcome.status === 'failed')) {
    outcomes.push({name, status: 'not run'});
    console.log(`skip ${name}: not run after a failure`);
    return;
  }
  const started = performance.now();
  try {
    const todo = await body();
    const ms = Math.round(performance.now() - started);
    if (todo) {
      outcomes.push({name, status: 'todo'});
      console.log(`todo ${name}: ${todo}`);
    } else {
      outcomes.push({name, status: 'passed'});
      console.log(`ok   ${name} (${ms} ms)`);
    }
  } catch (error) {
    outcomes.push({name, status: 'failed'});
    console.log(`FAIL ${name}: ${error instanceof CheckFailure ? error.message : error.stack}`);
  }
}

const kTrickyText = 'quote \' double " backslash \\ line\nbreak tab\t' +
    'caf\u00e9 \u20ac \u{1d11e} \u4e2d\u6587 </script> %s';

async function main() {
  const watchdog = setTimeout(() => {
    console.log(`FAIL the browser test ran over ${kWholeRunMs / 1000} s; stopped`);
    cleanUp(false);
    process.exit(1);
  }, kWholeRunMs);
  watchdog.unref();

  const manifest = copyExtension();
  const extensionId = extensionIdOf(manifest);
  let context;
  let server;
  let page;
  let popup;
  let worker;
  const popupWarnings = [];

  await check('the stand-in server runs and the user is signed in for the host', async () => {
    const server = await startDevServer();
    serverEnv = {
      KEYRONA_API_BASE_URL: server.url,
      KEYRONA_ACCOUNTS_URL: server.url,
      KEYRONA_CA_FILE: server.ca,
    };
    const run = spawnSync(
        keyronaPath, ['signin', '--headless'], {encoding: 'utf8', env: {...process.env, ...programEnv()}});
    expectEqual(run.status, 0, `keyrona signin --headless (stderr: ${run.stderr})`);
  });

  await check(
      'keyrona-extension --install-manifest chromium writes the host manifest', async () => {
        const run = spawnSync(
            hostPath, ['--install-manifest', 'chromium', '--user-data-dir', profileDir],
            {encoding: 'utf8'});
        expectEqual(run.status, 0, `exit status (stderr: ${run.stderr})`);
        expectEqual(run.stdout, '', 'stdout');
        const file = path.join(profileDir, 'NativeMessagingHosts/com.nerova.keyrona.json');
        expect(run.stderr.includes(file), `stderr names ${file}: ${run.stderr}`);
        const written = JSON.parse(fs.readFileSync(file, 'utf8'));
        expectEqual(
            written, {
              name: 'com.nerova.keyrona',
              description: 'Keyrona native host',
              path: fs.realpathSync(hostPath),
              type: 'stdio',
              allowed_origins: [`chrome-extension://${extensionId}/`],
            },
            'manifest');
        // Chromium keeps the origins written above; only the wrapper replaces the host.
        useHost(shellQuote(hostPath));
        written.path = wrapperPath;
        fs.writeFileSync(file, JSON.stringify(written, null, 2));
      });

  await check('the extension connects to the host in headless Chromium', async () => {
    server = await startServer();
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: chromiumPath,
      headless: true,
      ignoreDefaultArgs: ['--disable-extensions'],
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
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
    expectEqual(new URL(worker.url()).host, extensionId, 'the worker\'s extension id');
    await waitFor('the host to start', () => hostInstances().length === 1);
    await waitFor(
        'the worker to hold the native port',
        () => worker.evaluate(() => globalThis.keyrona.host.isConnected()));
    // The host checked this origin before it said hello.
    expectEqual(
        hostInstances()[0].args()[0], `chrome-extension://${extensionId}/`,
        'the origin Chromium passed to the host');
  });

  const base = () => `http://127.0.0.1:${server.address().port}`;
  const innerFrame = () => page.frames().find((frame) => frame.url().endsWith('/frame.html'));

  await check(
      'page messages: relays and the locked zIconClicked answer, payloads kept as sent',
      async () => {
        page = await context.newPage();
        await page.goto(`${base()}/page.html`);
        await whenReady(page.mainFrame());
        await whenReady(await waitFor('the inner frame', innerFrame));
        const nested = {list: [1, 'two', {three: true}], empty: {}, text: kTrickyText};
        const cases = [
          [
            ['changeFrameSize', {height: 80, note: kTrickyText}],
            {name: 'changeFrameSizeFromBG', userInfo: {height: 80, note: kTrickyText}}
          ],
          [['resizeContextMenu', nested], {name: 'resizeContextMenu', userInfo: nested}],
          [['showSubMenu'], {name: 'showSubMenu'}],  // no payload stays no payload
          [['changeSSFrameSize', {}], {name: 'changeSSFrameSize', userInfo: {}}],
          // A payload that is not a dictionary counts as none.
          [['changeUSFrameSize', [1, 2]], {name: 'changeUSFrameSize'}],
          [
            ['zIconClicked', {domain: '127.0.0.1', frameurl: `${base()}/page.html`}],
            {name: 'show_secrets_list_for_frame', userInfo: {isLoggedIn: false}}
          ],
        ];
        for (const [request, expected] of cases) {
          expectEqual(
              await roundTrip(page.mainFrame(), ...request), expected, `answer to ${request[0]}`);
        }
      });

  await check('page messages: getAllSettings is answered with populateSettings', async () => {
    const before = (await received(page.mainFrame())).length;
    await send(page.mainFrame(), 'getAllSettings');
    const answer = await waitFor('populateSettings', async () => {
      const now = await received(page.mainFrame());
      return now.length > before ? now[before] : undefined;
    });
    expectEqual(answer.name, 'populateSettings', 'answer');
    expect(
        answer.userInfo !== null && typeof answer.userInfo === 'object',
        `populateSettings carries a dictionary: ${JSON.stringify(answer)}`);
  });

  await check('a 3 MiB relay comes back whole, joined from chunks', async () => {
    const frame = page.mainFrame();
    const before = (await received(frame)).length;
    await postToContentScript(
        frame, {op: 'sendBlob', name: 'changeFrameSize', tag: 'big', bytes: 3 * 1024 * 1024});
    const answer = (await waitForReceived(frame, before + 1))[before];
    expectEqual(answer.name, 'changeFrameSizeFromBG', 'answer name');
    expect(
        answer.blob?.same === true && answer.blob.length > 1024 * 1024,
        `the 3 MiB payload arrived unchanged: ${JSON.stringify(answer.blob)}`);
  });

  await check('a dispatch reaches only the document that sent the request', async () => {
    const top = page.mainFrame();
    const inner = innerFrame();
    const topBefore = (await received(top)).length;
    expectEqual(
        await roundTrip(inner, 'changeFrameSize', {from: 'frame'}),
        {name: 'changeFrameSizeFromBG', userInfo: {from: 'frame'}}, 'frame\'s answer');
    expectEqual(
        await roundTrip(top, 'changeFrameSize', {from: 'top'}),
        {name: 'changeFrameSizeFromBG', userInfo: {from: 'top'}}, 'top\'s answer');
    expectEqual((await received(top)).length, topBefore + 1, 'answers in the top document');
  });

  await check(
      'the popup page takes the host\'s size and its "print" reaches the host log', async () => {
        popup = await context.newPage();
        popup.on('console', (message) => {
          if (message.text().includes('refused a popup script')) {
            popupWarnings.push(message.text());
          }
        });
        await popup.goto(`chrome-extension://${extensionId}/popup/KvPopup.html`);
        await whenReady(popup.mainFrame());
        await popup.waitForFunction(() => {
          const style = getComputedStyle(document.documentElement);
          return style.width === '400px' && style.height === '400px';
        }, null, {timeout: kWaitMs});
        const line = `print from the popup: ${kTrickyText.replaceAll('\n', ' ')}`;
        await popup.evaluate((text) => window.webkit.messageHandlers.print.postMessage(text), line);
        const host = hostInstances().at(-1);
        await waitFor('the print line in the host log', () => host.log().includes(line));
      });

  await check(
      'popup command setMasterKey answered through KvPopup.handleNativeMessage', async () => {
        const callsBefore = await popupCalls(popup);
        const data = {masterKey: kTrickyText, orgKey: 'org "key" \\ \u00e9'};
        await popup.evaluate(
            (d) =>
                window.webkit.messageHandlers.popup.postMessage({message: 'setMasterKey', data: d}),
            data);
        const shown = await waitFor('showPopupData in the popup page', async () => {
          const calls = await popupCalls(popup);
          return calls.slice(callsBefore.length).find((c) => c.name === 'showPopupData');
        });
        expectEqual(shown.data, data, 'showPopupData payload');
      });

  await check(
      'a login form is filled, then submitted, with a secret of the vault the host loaded',
      async () => {
        const login = await context.newPage();
        await login.goto(`${base()}/login.html`);
        const frame = login.mainFrame();
        await whenReady(frame);
        expectEqual(
            (await roundTrip(frame, 'setMasterKey', {masterKey: 'mk', orgKey: 'ok'})).name,
            'openTabView', 'answer to setMasterKey');
        const before = (await received(frame)).length;
        await send(frame, 'sync');
        await waitFor(
            'the vault load\'s first page',
            async () => (await received(frame)).slice(before).some((m) => m.name === 'populateSecrets'),
            30000);
        const form = () => frame.evaluate(() => ({
                                            username: document.getElementById('username').value,
                                            password: document.getElementById('password').value,
                                            submitted: document.documentElement.dataset.submitted,
                                          }));
        const github = {username: 'halden-ops', password: 'gH7!vq-29-Lx'};
        // "submit" "false": filled, not submitted; the recordings are not asked for.
        const request = {
          secretid: '2001',
          actionName: 'kvFillLogin',
          frameurl: `${base()}/login.html`,
          domain: '127.0.0.1',
        };
        await send(frame, 'autologin', {...request, submit: 'false'});
        await waitFor('the filled form', async () => (await form()).password === github.password);
        expectEqual(await form(), {...github, submitted: undefined}, 'the form');
        // Any other "submit": the site has no recording, so the form is filled and submitted.
        await frame.evaluate(() => document.getElementById('login').reset());
        await send(frame, 'autologin', {...request, submit: 'true'});
        const submitted = await waitFor('the submitted form', async () => (await form()).submitted);
        expectEqual(JSON.parse(submitted), github, 'what the form submitted');
        await login.close();
      });

  await check('the extension reconnects when the host exits', async () => {
    const killed = hostInstances().at(-1);
    process.kill(killed.pid, 'SIGKILL');
    await waitFor('the killed host\'s wrapper to finish', () => killed.status());
    await waitFor('a new host', () => hostInstances().length === 2);
    expectEqual(
        await roundTrip(page.mainFrame(), 'changeFrameSize', {after: 'restart'}),
        {name: 'changeFrameSizeFromBG', userInfo: {after: 'restart'}}, 'answer');
  });

  await check('the host exits at once, with status 0, when the browser disconnects', async () => {
    const host = hostInstances().at(-1);
    // The next port the extension opens starts the scripted host.
    useHost(`${shellQuote(process.execPath)} ${
        shellQuote(path.join(here, 'fixture/scripted_host.mjs'))}`);
    await worker.evaluate(() => globalThis.keyrona.host.disconnect());
    // Chromium kills a host that is still running about 2 s after the port closed; a killed
    // wrapper never writes the status, so this wait fails then.
    const status = await waitFor('the host\'s exit status', () => host.status()).catch((error) => {
      throw new CheckFailure(`${error.message}; ${processReport(host.pid)}`);
    });
    expectEqual(status, '0', `exit status (host log: ${host.log().slice(-500)})`);
    await worker.evaluate(() => globalThis.keyrona.host.connect());
    await waitFor('the scripted host', () => hostInstances().length === 3);
  });

  await check(
      'popup scripts: only the two host forms are called, Base64 JSON decodes intact', async () => {
        const before = (await popupCalls(popup)).length;
        const data = {text: kTrickyText, nested: {list: ['\u00e9', '"', '\\']}};
        await popup.evaluate(
            (d) => window.webkit.messageHandlers.popup.postMessage({message: 'echo', data: d}),
            data);
        await popup.waitForFunction(
            (n) => document.querySelectorAll('#kv-calls > li').length >= n, before + 3,
            {timeout: kWaitMs});
        const calls = (await popupCalls(popup)).slice(before);
        expectEqual(
            calls.map(({base64, ...call}) => call),
            [
              {name: 'noData', argc: 1},
              {name: 'unserialisable', argc: 2},
              {name: 'echoed', argc: 2, data},
            ],
            'calls of KvPopup.handleNativeMessage');
        await waitFor('a warning for each refused script', () => popupWarnings.length >= 8);
        expectEqual(popupWarnings.length, 8, 'refused scripts');
      });

  await check(
      'host requests are answered from the tab, window and runtime APIs; tab actions', async () => {
        const top = page.mainFrame();
        const openUrl = `${base()}/frame.html?opened`;
        const answer = await roundTrip(top, 'probeRequests', {openUrl});
        expectEqual(answer.name, 'probeResult', 'answer');
        const {page: pageId, results} = answer.userInfo;
        expectEqual(results.activePage, pageId, 'tab.activePage');
        expect(
            Array.isArray(results.pages) && results.pages.length === 2 &&
                results.pages[0] === pageId && results.pages[1] !== pageId,
            `tab.pages lists the top document, then the frame: ${JSON.stringify(results.pages)}`);
        expect(/^[0-9]+$/.test(results.window), `tab.window: ${results.window}`);
        expectEqual(results.activeWindow, results.window, 'app.activeWindow');
        expectEqual(results.baseURI, `chrome-extension://${extensionId}/`, 'extension.baseURI');
        expectEqual(results.unknownOp, null, 'an unknown op');
        expectEqual(results.unknownTab, null, 'tab.window of a tab that does not exist');
        expect(/^[0-9]+$/.test(results.openedTab), `window.openTab: ${results.openedTab}`);
        const opened =
            await waitFor('the opened tab', () => context.pages().find((p) => p.url() === openUrl));
        const isActive = () => worker.evaluate(
            async (id) => (await chrome.tabs.get(Number(id))).active, results.openedTab);
        expectEqual(await isActive(), false, 'the tab opened with active: false is active');
        await send(top, 'activateTab', {tab: results.openedTab});
        await waitFor('tab.activate to make the opened tab active', isActive);
        const closed = opened.waitForEvent('close', {timeout: kWaitMs});
        await send(top, 'closeTab', {tab: results.openedTab});
        await closed;
      });

  await check(
      'page.reload loads a new document, and a dispatch to the old one reaches nothing',
      async () => {
        const reloaded = page.waitForEvent('load', {timeout: kWaitMs});
        await send(page.mainFrame(), 'remember');
        await reloaded;
        await whenReady(page.mainFrame());
        const answer = await roundTrip(page.mainFrame(), 'dispatchToRemembered');
        expectEqual(answer.name, 'fresh', 'the only answer in the new document');
        expect(
            answer.userInfo.remembered !== answer.userInfo.page,
            `the new document has a new page id: ${JSON.stringify(answer.userInfo)}`);
      });

  clearTimeout(watchdog);
  await context?.close();
  server?.close();
}

async function popupCalls(popup) {
  return popup.evaluate(
      () => [...document.querySelectorAll('#kv-calls > li')].map(
          (item) => JSON.parse(item.textContent)));
}

function cleanUp(passed) {
  devServer?.kill('SIGTERM');
  for (const host of hostInstances()) {
    if (host.status() === undefined) {
      try {
        process.kill(host.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }
  if (passed) {
    fs.rmSync(root, {recursive: true, force: true});
  } else {
    console.log(`browser: kept ${root} for inspection`);
  }
}

const started = performance.now();
try {
  await main();
} catch (error) {
  outcomes.push({name: 'the test run', status: 'failed'});
  console.log(`FAIL the test run: ${error.stack}`);
}
const count = (status) => outcomes.filter((outcome) => outcome.status === status).length;
const failed = count('failed') + count('not run');
cleanUp(failed === 0);
console.log(`browser: ran in ${((performance.now() - started) / 1000).toFixed(1)} s`);
console.log(`browser: ${count('passed')} passed, ${failed} failed, ${count('todo')} skipped`);
process.exit(failed === 0 ? 0 : 1);
