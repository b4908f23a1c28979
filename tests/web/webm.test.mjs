// The page's WebM file, read back element by element: every cue points at
// the start of a cluster whose time is the cue's, every cluster has its
// cue, and the seek head points at the elements it names, so that a player
// seeks to the frame it was asked for.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { vp9SaysBt709, webm } from '../../web/webm.js';

const Segment = 0x18538067;
const SeekHead = 0x114d9b74;
const Seek = 0x4dbb;
const SeekId = 0x53ab;
const SeekPosition = 0x53ac;
const Info = 0x1549a966;
const Tracks = 0x1654ae6b;
const Cluster = 0x1f43b675;
const Timecode = 0xe7;
const SimpleBlock = 0xa3;
const Cues = 0x1c53bb6b;
const CuePoint = 0xbb;
const CueTime = 0xb3;
const CueTrackPositions = 0xb7;
const CueClusterPosition = 0xf1;
const TrackEntry = 0xae;
const Video = 0xe0;
const Colour = 0x55b0;
const MatrixCoefficients = 0x55b1;
const Range = 0x55b9;
const TransferCharacteristics = 0x55ba;
const Primaries = 0x55bb;

// EBML's variable-length integer at bytes[at]: the count of leading zero
// bits of its first byte says how many bytes follow. An ID keeps that
// marker bit; a size drops it.
function vint(bytes, at, keepMarker) {
  let width = 1;
  while (width <= 8 && (bytes[at] & (0x80 >> (width - 1))) === 0) {
    ++width;
  }
  let value = keepMarker ? bytes[at] : bytes[at] & (0xff >> width);
  for (let i = 1; i < width; ++i) {
    value = value * 256 + bytes[at + i];
  }
  return { value, width };
}

// The elements from start to end: { id, at (where the element starts),
// body (where its data starts), end }.
function elements(bytes, start, end) {
  const found = [];
  for (let at = start; at < end;) {
    const id = vint(bytes, at, true);
    const size = vint(bytes, at + id.width, false);
    const body = at + id.width + size.width;
    found.push({ id: id.value, at, body, end: body + size.value });
    at = body + size.value;
  }
  assert.equal(found.at(-1)?.end ?? start, end, 'the elements fill their parent exactly');
  return found;
}

function unsignedOf(bytes, element) {
  let value = 0;
  for (let i = element.body; i < element.end; ++i) {
    value = value * 256 + bytes[i];
  }
  return value;
}

const child = (bytes, parent, id) => elements(bytes, parent.body, parent.end).find((e) => e.id === id);

async function read(frames, frameRate, colourSpace = null) {
  const blob = webm({
    codec: 'vp8', width: 16, height: 16, frameRate, colourSpace, frames, app: 'test',
  });
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const [, segment] = elements(bytes, 0, bytes.length);
  assert.equal(segment.id, Segment);
  return { bytes, segment, top: elements(bytes, segment.body, segment.end) };
}

// Key frames where a video of that many frames has them, and frames of a
// few bytes that tell which frame they are.
function framesOf(count, keys) {
  return Array.from({ length: count }, (_, i) => ({ data: new Uint8Array([i % 256, 1, 2]), key: keys.includes(i) }));
}

const Cases = [
  { name: 'one cluster', count: 5, keys: [0], frameRate: 60 },
  { name: 'a cluster at each key frame', count: 300, keys: [0, 120, 240], frameRate: 60 },
  { name: 'key frames side by side', count: 6, keys: [0, 1, 2, 5], frameRate: 30 },
  // A cluster counts its blocks' times in 16 bits of milliseconds: one
  // starts at least every 30 s whether or not a key frame comes.
  { name: 'long stretches without a key frame', count: 100, keys: [0, 70], frameRate: 1 },
];

for (const { name, count, keys, frameRate } of Cases) {
  test(`${name}: each cue is its cluster's, and the seek head is right`, async () => {
    const { bytes, segment, top } = await read(framesOf(count, keys), frameRate);
    const position = (element) => element.at - segment.body;
    const clusters = top.filter((e) => e.id === Cluster).map((cluster) => ({
      position: position(cluster),
      time: unsignedOf(bytes, child(bytes, cluster, Timecode)),
      blocks: elements(bytes, cluster.body, cluster.end).filter((e) => e.id === SimpleBlock).length,
    }));
    assert.equal(clusters.reduce((sum, cluster) => sum + cluster.blocks, 0), count, 'every frame is in a cluster');
    for (const key of keys) {
      assert.ok(clusters.some((cluster) => cluster.time === Math.round((key * 1000) / frameRate)),
        `a cluster starts at key frame ${key}`);
    }
    const cues = top.find((e) => e.id === Cues);
    const points = elements(bytes, cues.body, cues.end).filter((e) => e.id === CuePoint).map((point) => ({
      time: unsignedOf(bytes, child(bytes, point, CueTime)),
      position: unsignedOf(bytes, child(bytes, child(bytes, point, CueTrackPositions), CueClusterPosition)),
    }));
    assert.deepEqual(points, clusters.map(({ time, position: at }) => ({ time, position: at })));

    const seekHead = top.find((e) => e.id === SeekHead);
    const sought = elements(bytes, seekHead.body, seekHead.end).filter((e) => e.id === Seek).map((seek) => {
      const id = child(bytes, seek, SeekId);
      return [unsignedOf(bytes, id), unsignedOf(bytes, child(bytes, seek, SeekPosition))];
    });
    for (const [id, at] of sought) {
      const target = top.find((e) => position(e) === at);
      assert.equal(target?.id, id, `the seek head's entry for 0x${id.toString(16)}`);
    }
    assert.deepEqual(sought.map(([id]) => id).sort(), [Info, Tracks, Cues].sort());
  });
}

// The file says BT.709 whatever the encoder reported, or if it reported
// nothing (Firefox); only a full range it reports is kept.
const Reports = [
  { report: null, range: 1 },
  { report: { matrix: 'bt709', transfer: 'bt709', primaries: 'bt709', fullRange: false }, range: 1 },
  { report: { matrix: 'smpte170m', transfer: 'smpte170m', primaries: 'smpte170m', fullRange: null }, range: 1 },
  { report: { matrix: 'rgb', fullRange: true }, range: 2 },
];

test('the video track says BT.709 for any report of the encoder\'s', async () => {
  for (const { report, range } of Reports) {
    const { bytes, top } = await read(framesOf(2, [0]), 60, report);
    const video = child(bytes, child(bytes, top.find((e) => e.id === Tracks), TrackEntry), Video);
    const colour = child(bytes, video, Colour);
    assert.ok(colour, `a Colour element for ${JSON.stringify(report)}`);
    const field = (id) => unsignedOf(bytes, child(bytes, colour, id));
    assert.deepEqual(
      [MatrixCoefficients, TransferCharacteristics, Primaries, Range].map(field),
      [1, 1, 1, range],
      JSON.stringify(report),
    );
  }
});

// A VP9 key frame's own colour space (three bits after the sync code
// 49 83 42; profile 2 has its bit depth before them) is made BT.709 (2),
// the bits around it kept; other frames and RGB (7) stay as they came.
const Vp9Headers = [
  { name: 'a key frame that says unknown', frame: [0x82, 0x49, 0x83, 0x42, 0x00, 0xab], made: [0x82, 0x49, 0x83, 0x42, 0x40, 0xab] },
  { name: 'a key frame that says BT.601, full range', frame: [0x82, 0x49, 0x83, 0x42, 0x3f, 0xcd],
    made: [0x82, 0x49, 0x83, 0x42, 0x5f, 0xcd] },
  { name: 'a 10-bit key frame (profile 2)', frame: [0x92, 0x49, 0x83, 0x42, 0x80, 0x00], made: [0x92, 0x49, 0x83, 0x42, 0xa0, 0x00] },
  { name: 'an RGB key frame', frame: [0x82, 0x49, 0x83, 0x42, 0xe0, 0x00], made: [0x82, 0x49, 0x83, 0x42, 0xe0, 0x00] },
  { name: 'an inter frame', frame: [0x86, 0x00, 0x00, 0x00, 0x00, 0x00], made: [0x86, 0x00, 0x00, 0x00, 0x00, 0x00] },
  { name: 'a key frame without the sync code', frame: [0x82, 0x49, 0x83, 0x43, 0x00, 0x00],
    made: [0x82, 0x49, 0x83, 0x43, 0x00, 0x00] },
];

test('a VP9 key frame says BT.709 in its own header, the encoder\'s bytes untouched', () => {
  for (const { name, frame, made } of Vp9Headers) {
    const given = Uint8Array.from(frame);
    assert.deepEqual([...vp9SaysBt709(given)], made, name);
    assert.deepEqual([...given], frame, `${name}: the encoder's bytes`);
  }
});
