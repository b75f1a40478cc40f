import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import vm from 'node:vm';

// The popup bridge is a classic page script; outside the extension it only defines its reader.
const sandbox = {};
vm.runInNewContext(
    readFileSync(new URL('../../../browser/popup/kv_popup_bridge.js', import.meta.url), 'utf8'),
    Object.assign(sandbox, {globalThis: sandbox}));
const {readScript} = sandbox.KvPopupBridge;

test('reads the two script forms the host sends and refuses everything else', () => {
  const cases = [
    ['KvPopup.handleNativeMessage(\'pausePopup\')', ['pausePopup']],
    [
      'KvPopup.handleNativeMessage(\'show_secrets\',\'eyJhIjoxfQ==\')',
      ['show_secrets', 'eyJhIjoxfQ==']
    ],
    ['KvPopup.handleNativeMessage(\'x\',\'eyJhIjoiYiJ9\')', ['x', 'eyJhIjoiYiJ9']],
    ['KvPopup.handleNativeMessage(\'x\',\'YWI=\')', ['x', 'YWI=']],
    // A dictionary that could not be serialised is sent with an empty second argument.
    ['KvPopup.handleNativeMessage(\'x\',\'\')', ['x', '']],
    ['alert(1)', null],
    ['KvPopup.handleNativeMessage(\'x\');alert(1)', null],
    ['KvPopup.handleNativeMessage(\'x\')\n', null],
    [' KvPopup.handleNativeMessage(\'x\')', null],
    ['KvPopup.handleNativeMessage("x")', null],
    ['KvPopup.handleNativeMessage(\'x\', \'YWI=\')', null],
    ['KvPopup.handleNativeMessage(\'\')', null],
    ['KvPopup.handleNativeMessage(\'a\'+\'b\')', null],
    ['KvPopup.handleNativeMessage(\'x\',\'YWI\')', null],   // not padded
    ['KvPopup.handleNativeMessage(\'x\',\'YW=I\')', null],  // padding inside
    ['KvPopup.handleNativeMessage(\'x\',\'YWI=\');', null],
    ['KvPopup.handleNativeMessage(\'x\',\'eyJ9\'+\')', null],
    ['KvPopup.handleNativeMessage(\'x\',\'eyJ\\u0027)\')', null],
    ['window.KvPopup.handleNativeMessage(\'x\')', null],
    ['KvPopup.handleNativeMessage(\'x\',\'a\',\'b\')', null],
    [42, null],
    [undefined, null],
  ];
  for (const [script, expected] of cases) {
    // The reader's arrays come from another realm; compare their contents.
    const call = readScript(script);
    assert.deepEqual(call === null ? null : [...call], expected, String(script));
  }
});
