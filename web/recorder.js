// A recording of the frames the page draws: one video frame per water
// frame, each taken from the canvas as soon as it is drawn, encoded by the
// browser (WebCodecs) and kept as a WebM file. Frame i of the video is
// shown at i / FrameRate seconds whatever the page's own frame rate, as the
// capture tool's videos are.
import { webm } from './webm.js';

export const FrameRate = 60;
// VP9 where the browser has it, VP8 where not.
const Codecs = ['vp09.00.10.08', 'vp8'];
// A key frame every two seconds of video, for seeking.
const KeyEvery = 2 * FrameRate;
// The smooth-shaded water needs few bits: about 4.3 Mbit/s at 600 x 600.
const BitsPerPixel = 0.2;
// Frames handed to the encoder and not yet encoded, at most: the page waits
// for the encoder beyond this rather than keep frames without bound.
const QueueLimit = 4;

function configFor(codec, width, height) {
  return {
    codec,
    width,
    height,
    bitrate: Math.round(width * height * FrameRate * BitsPerPixel),
    framerate: FrameRate,
    latencyMode: 'quality',
  };
}

// The encoder settings this browser can record width x height with, or
// null where it cannot.
async function configurationFor(width, height) {
  if (typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined') {
    return null;
  }
  for (const codec of Codecs) {
    try {
      const { supported, config } = await VideoEncoder.isConfigSupported(configFor(codec, width, height));
      if (supported) {
        return config;
      }
    } catch {
      // a browser that does not know the codec string
    }
  }
  return null;
}

// WebKit on Linux (WebKitGTK, WPE) encodes through GStreamer, and there
// the first question to its encoder can stop the page's whole web process
// (an assertion inside GStreamer): the water is worth more than a video.
function encoderStopsPage() {
  const agent = navigator.userAgent;
  return /AppleWebKit/.test(agent) && /Linux/.test(agent) && !/Chrome|Chromium|Android/.test(agent);
}

// Whether this browser has a video encoder at all: decided from what it
// has, without asking the encoder anything, which waits until a recording
// is wanted (Recording.start). Why not, where not.
export function recordingRefusal() {
  if (typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined') {
    return 'This browser cannot record video: it has no WebCodecs encoder for WebM.';
  }
  if (encoderStopsPage()) {
    return 'This browser cannot record video: its encoder stops the page when asked.';
  }
  return null;
}

export class Recording {
  // A recording of canvas at its size now; throws an Error that says why
  // where it cannot.
  static async start(canvas) {
    const config = await configurationFor(canvas.width, canvas.height);
    if (config === null) {
      throw new Error(`this browser cannot record video of ${canvas.width} x ${canvas.height} pixels`);
    }
    return new Recording(canvas, config);
  }

  constructor(canvas, config) {
    this.canvas = canvas;
    this.config = config;
    this.first = null;
    this.last = null;
    this.count = 0;
    this.chunks = [];
    this.colourSpace = null;
    this.failure = null;
    this.failed = new Promise((done) => {
      this.onFailure = done;
    });
    this.encoder = new VideoEncoder({
      output: (chunk, metadata) => {
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        this.chunks.push({ data, key: chunk.type === 'key' });
        this.colourSpace ??= metadata?.decoderConfig?.colorSpace ?? null;
      },
      error: (error) => {
        this.failure ??= error;
        this.onFailure();
      },
    });
    this.encoder.configure(config);
  }

  // Whether the canvas still has the recording's size.
  fits() {
    return this.canvas.width === this.config.width && this.canvas.height === this.config.height;
  }

  // Adds the canvas's picture as frame number frame.
  add(frame) {
    if (this.failure !== null) {
      return;
    }
    const picture = new VideoFrame(this.canvas, {
      timestamp: Math.round((this.count * 1e6) / FrameRate),
      duration: Math.round(1e6 / FrameRate),
    });
    try {
      this.encoder.encode(picture, { keyFrame: this.count % KeyEvery === 0 });
    } finally {
      picture.close();
    }
    this.first ??= frame;
    this.last = frame;
    ++this.count;
  }

  // The encoder has as many frames waiting as it should; ready() resolves
  // once it has taken one, or has failed.
  busy() {
    return this.failure === null && this.encoder.encodeQueueSize >= QueueLimit;
  }

  ready() {
    const dequeued = new Promise((done) => {
      this.encoder.addEventListener('dequeue', done, { once: true });
    });
    return Promise.race([dequeued, this.failed]);
  }

  // The file, named after its first and last frames: { blob, name }, or
  // null for a recording that got no frame. Throws where the encoder failed.
  async finish() {
    try {
      if (this.failure === null) {
        await this.encoder.flush();
      }
    } finally {
      if (this.encoder.state !== 'closed') {
        this.encoder.close();
      }
    }
    if (this.failure !== null) {
      throw this.failure;
    }
    if (this.count === 0) {
      return null;
    }
    if (this.chunks.length !== this.count) {
      throw new Error(`the encoder gave ${this.chunks.length} frames of ${this.count}`);
    }
    const blob = webm({
      codec: this.config.codec,
      width: this.config.width,
      height: this.config.height,
      frameRate: FrameRate,
      colourSpace: this.colourSpace,
      frames: this.chunks,
      app: 'Tidewell',
    });
    return { blob, name: `tidewell-${this.first}-${this.last}.webm`, frames: this.count };
  }
}
