// A WebM file of encoded video frames, written whole once a recording ends:
// the duration is known, a cue points at every cluster, and the seek head at
// the front says where the cues are, so players show the length and can
// seek at once (a browser's own recorder writes neither).
//
// Frame i is shown at i / frameRate seconds, in milliseconds as WebM counts
// by default; a new cluster starts at every key frame.

const Id = {
  Ebml: 0x1a45dfa3,
  EbmlVersion: 0x4286,
  EbmlReadVersion: 0x42f7,
  EbmlMaxIdLength: 0x42f2,
  EbmlMaxSizeLength: 0x42f3,
  DocType: 0x4282,
  DocTypeVersion: 0x4287,
  DocTypeReadVersion: 0x4285,
  Segment: 0x18538067,
  SeekHead: 0x114d9b74,
  Seek: 0x4dbb,
  SeekId: 0x53ab,
  SeekPosition: 0x53ac,
  Info: 0x1549a966,
  TimecodeScale: 0x2ad7b1,
  Duration: 0x4489,
  MuxingApp: 0x4d80,
  WritingApp: 0x5741,
  Tracks: 0x1654ae6b,
  TrackEntry: 0xae,
  TrackNumber: 0xd7,
  TrackUid: 0x73c5,
  TrackType: 0x83,
  FlagLacing: 0x9c,
  CodecId: 0x86,
  DefaultDuration: 0x23e383,
  Video: 0xe0,
  PixelWidth: 0xb0,
  PixelHeight: 0xba,
  Colour: 0x55b0,
  MatrixCoefficients: 0x55b1,
  Range: 0x55b9,
  TransferCharacteristics: 0x55ba,
  Primaries: 0x55bb,
  Cluster: 0x1f43b675,
  Timecode: 0xe7,
  SimpleBlock: 0xa3,
  Cues: 0x1c53bb6b,
  CuePoint: 0xbb,
  CueTime: 0xb3,
  CueTrackPositions: 0xb7,
  CueTrack: 0xf7,
  CueClusterPosition: 0xf1,
};

// BT.709's number for matrix, transfer and primaries alike (ISO/IEC
// 23091-4), as WebM's Colour element takes them.
const Bt709 = 1;

const Codecs = { vp8: 'V_VP8', vp09: 'V_VP9' };

const MillisecondNs = 1000000;
// A cluster's blocks count their time from the cluster's in 16 signed bits.
const ClusterSpanMs = 30000;

// An element: its bytes as a list of parts, for a Blob to join once.
function element(id, body) {
  const parts = [];
  let length = 0;
  for (const piece of body) {
    if (piece instanceof Uint8Array) {
      parts.push(piece);
      length += piece.length;
    } else {
      for (const part of piece.parts) {
        parts.push(part);
      }
      length += piece.length;
    }
  }
  const head = new Uint8Array([...bigEndian(id), ...dataSize(length)]);
  return { parts: [head, ...parts], length: head.length + length };
}

// value in width bytes, or in as few as it needs.
function bigEndian(value, width = 0) {
  const bytes = [];
  for (let rest = value; rest > 0 || bytes.length === 0; rest = Math.floor(rest / 256)) {
    bytes.unshift(rest % 256);
  }
  while (bytes.length < width) {
    bytes.unshift(0);
  }
  return bytes;
}

// EBML's variable-length size: the count of leading zero bits of the first
// byte says how many bytes follow, and all ones is kept for "unknown".
function dataSize(length) {
  let width = 1;
  while (length >= 2 ** (7 * width) - 1) {
    ++width;
  }
  const bytes = bigEndian(length, width);
  bytes[0] |= 0x80 >> (width - 1);
  return bytes;
}

const unsigned = (id, value, width = 0) => element(id, [new Uint8Array(bigEndian(value, width))]);
const text = (id, value) => element(id, [new TextEncoder().encode(value)]);
function float(id, value) {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setFloat64(0, value);
  return element(id, [bytes]);
}

// The file says BT.709 itself, whatever the encoder reported (some report
// nothing, and a player would then guess the matrix): the browsers turn the
// canvas's sRGB into YUV by BT.709, as the capture tool does. Only the
// range is the encoder's, where it says one; limited where it does not.
function colourOf(space) {
  const range = space?.fullRange === true ? 2 : 1;
  return [
    element(Id.Colour, [
      unsigned(Id.MatrixCoefficients, Bt709),
      unsigned(Id.Range, range),
      unsigned(Id.TransferCharacteristics, Bt709),
      unsigned(Id.Primaries, Bt709),
    ]),
  ];
}

// A VP9 key frame says its colour space in its own header, which players
// read before the file's (ffprobe shows none for Firefox's, which say
// "unknown"): there it is made BT.709 too. The field is three bits after
// the sync code, and every value but RGB (7) is followed by the same
// fields, so it changes in place. Other frames, and RGB ones, are as they
// came. A copy is changed, never the encoder's own bytes.
const Vp9Bt709 = 2;
const Vp9Rgb = 7;
const Vp9SyncCode = [0x49, 0x83, 0x42];

export function vp9SaysBt709(data) {
  const bit = (at) => (data[at >> 3] >> (7 - (at & 7))) & 1;
  const bits = (at, count) => Array.from({ length: count }, (_, i) => bit(at + i)).reduce((value, b) => value * 2 + b, 0);
  if (data.length < 6 || bits(0, 2) !== 2) {
    return data;
  }
  const profile = bit(2) + 2 * bit(3);
  let at = profile === 3 ? 5 : 4;
  const showExisting = bit(at);
  const keyFrame = bit(at + 1) === 0;
  at += 4;
  if (showExisting || !keyFrame || (at & 7) !== 0 || data.length < (at >> 3) + 4 ||
    Vp9SyncCode.some((byte, i) => data[(at >> 3) + i] !== byte)) {
    return data;
  }
  at += 24 + (profile >= 2 ? 1 : 0);
  const space = bits(at, 3);
  if (space === Vp9Rgb || space === Vp9Bt709) {
    return data;
  }
  const copy = Uint8Array.from(data);
  for (let i = 0; i < 3; ++i) {
    const mask = 0x80 >> ((at + i) & 7);
    const set = (Vp9Bt709 >> (2 - i)) & 1;
    copy[(at + i) >> 3] = set ? copy[(at + i) >> 3] | mask : copy[(at + i) >> 3] & ~mask;
  }
  return copy;
}

export function codecIdOf(codec) {
  return Codecs[codec.split('.')[0]] ?? null;
}

// A Blob of the WebM file. codec: the WebCodecs codec string; colourSpace:
// what the encoder said of its output (VideoColorSpaceInit), if anything,
// of which the file keeps only the range;
// frames: [{ data: Uint8Array, key: boolean }] in the order shown.
export function webm({ codec, width, height, frameRate, colourSpace, frames, app }) {
  const timeOf = (index) => Math.round((index * 1000) / frameRate);
  const header = element(Id.Ebml, [
    unsigned(Id.EbmlVersion, 1),
    unsigned(Id.EbmlReadVersion, 1),
    unsigned(Id.EbmlMaxIdLength, 4),
    unsigned(Id.EbmlMaxSizeLength, 8),
    text(Id.DocType, 'webm'),
    unsigned(Id.DocTypeVersion, 4),
    unsigned(Id.DocTypeReadVersion, 2),
  ]);
  const info = element(Id.Info, [
    unsigned(Id.TimecodeScale, MillisecondNs),
    float(Id.Duration, (frames.length * 1000) / frameRate),
    text(Id.MuxingApp, app),
    text(Id.WritingApp, app),
  ]);
  const tracks = element(Id.Tracks, [
    element(Id.TrackEntry, [
      unsigned(Id.TrackNumber, 1),
      unsigned(Id.TrackUid, 1),
      unsigned(Id.TrackType, 1),  // video
      unsigned(Id.FlagLacing, 0),
      text(Id.CodecId, codecIdOf(codec)),
      unsigned(Id.DefaultDuration, Math.round((1000 * MillisecondNs) / frameRate)),
      element(Id.Video, [unsigned(Id.PixelWidth, width), unsigned(Id.PixelHeight, height), ...colourOf(colourSpace)]),
    ]),
  ]);

  const clusters = [];
  let open = null;
  const close = () => {
    if (open !== null) {
      clusters.push({ time: open.time, element: element(Id.Cluster, open.body) });
    }
  };
  frames.forEach((frame, index) => {
    const time = timeOf(index);
    if (open === null || frame.key || time - open.time > ClusterSpanMs) {
      close();
      open = { time, body: [unsigned(Id.Timecode, time)] };
    }
    const block = new Uint8Array(4);
    const view = new DataView(block.buffer);
    view.setUint8(0, 0x81);  // track 1
    view.setInt16(1, time - open.time);
    view.setUint8(3, frame.key ? 0x80 : 0);
    const data = frame.key && codecIdOf(codec) === 'V_VP9' ? vp9SaysBt709(frame.data) : frame.data;
    open.body.push(element(Id.SimpleBlock, [block, data]));
  });
  close();

  // Positions count from the start of the segment's data. The seek head's
  // are written 8 bytes wide, so that its own length is known before them.
  const seekEntry = (id, position) =>
    element(Id.Seek, [element(Id.SeekId, [new Uint8Array(bigEndian(id))]), unsigned(Id.SeekPosition, position, 8)]);
  const seekHeadLength = element(Id.SeekHead, [Id.Info, Id.Tracks, Id.Cues].map((id) => seekEntry(id, 0))).length;
  const infoAt = seekHeadLength;
  const tracksAt = infoAt + info.length;
  let at = tracksAt + tracks.length;
  const cuePoints = clusters.map((cluster) => {
    const point = element(Id.CuePoint, [
      unsigned(Id.CueTime, cluster.time),
      element(Id.CueTrackPositions, [unsigned(Id.CueTrack, 1), unsigned(Id.CueClusterPosition, at)]),
    ]);
    at += cluster.element.length;
    return point;
  });
  const cues = element(Id.Cues, cuePoints);
  const seekHead = element(Id.SeekHead, [
    seekEntry(Id.Info, infoAt),
    seekEntry(Id.Tracks, tracksAt),
    seekEntry(Id.Cues, at),
  ]);
  const segment = element(Id.Segment, [seekHead, info, tracks, ...clusters.map((cluster) => cluster.element), cues]);
  return new Blob([...header.parts, ...segment.parts], { type: 'video/webm' });
}
