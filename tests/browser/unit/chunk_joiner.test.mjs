import assert from 'node:assert/strict';
import {test} from 'node:test';

import {ChunkJoiner} from '../../../browser/background/chunk_joiner.js';

// Slices `message`'s JSON text into `count` chunks with `id`, as the host sends them.
function chunksOf(message, id, count) {
  const text = JSON.stringify(message);
  const size = Math.ceil(text.length / count);
  return Array.from({length: count}, (_, index) => ({
                                       type: 'chunk',
                                       id,
                                       index,
                                       count,
                                       data: text.slice(index * size, (index + 1) * size),
                                     }));
}

const message = {
  type: 'page.dispatch',
  page: 'p1',
  name: 'x',
  userInfo: {t: 'a"\\\n\u00e9'}
};

test('joins the chunks of one message and of the next', () => {
  const logged = [];
  const joiner = new ChunkJoiner((line) => logged.push(line));
  for (const id of [7, 8]) {
    const chunks = chunksOf(message, id, 3);
    assert.equal(joiner.add(chunks[0]), null);
    assert.equal(joiner.add(chunks[1]), null);
    assert.deepEqual(joiner.add(chunks[2]), message);
  }
  assert.deepEqual(logged, []);
});

test('drops a sequence that breaks the rules and serves the next message', () => {
  const [a0, a1, a2] = chunksOf(message, 1, 3);
  const [b0, b1] = chunksOf(message, 2, 2);
  const cases = [
    {name: 'a chunk whose id changes midway', frames: [a0, {...a1, id: 9}, a2]},
    {name: 'a skipped index', frames: [a0, a2]},
    {name: 'a repeated index', frames: [a0, a0, a1, a1]},
    {name: 'a count that changes midway', frames: [a0, {...a1, count: 4}, a2]},
    {name: 'a later slice without its start', frames: [a1, a2]},
    {name: 'a new message before the last one ended', frames: [a0, a1, b0, a2]},
    {name: 'data that is not text', frames: [a0, {...a1, data: 5}, a2]},
    {name: 'an index past the count', frames: [{...a0, index: 3}]},
    {
      name: 'slices that join to no JSON object with a type',
      frames: [
        {type: 'chunk', id: 3, index: 0, count: 2, data: '[1,'},
        {type: 'chunk', id: 3, index: 1, count: 2, data: '2]'},
      ]
    },
  ];
  for (const {name, frames} of cases) {
    const logged = [];
    const joiner = new ChunkJoiner((line) => logged.push(line));
    const joined = frames.map((frame) => joiner.add(frame)).filter((m) => m !== null);
    // Only b0..b1 of the interrupted case may complete; nothing else yields a message.
    assert.deepEqual(joined, [], name);
    assert.ok(logged.length > 0, `${name} is logged`);
    assert.equal(joiner.add(b0), null, name);
    assert.deepEqual(joiner.add(b1), message, `${name}: the next message still arrives`);
  }
});

test('a frame between two chunks ends the open message', () => {
  const logged = [];
  const joiner = new ChunkJoiner((line) => logged.push(line));
  const [a0, a1] = chunksOf(message, 1, 2);
  joiner.add(a0);
  joiner.interrupt();
  assert.equal(joiner.add(a1), null);
  assert.equal(logged.length, 2);
});
