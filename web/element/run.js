// One run of the water program on one canvas: an instance of the WebAssembly
// program of its own (its own memory, its own WebGL context), the animation
// frames it is given, and the calls that work its time, its keys and its
// drops. The program owns the run's state (running, paused, stopped); a run
// hands that state to whoever shows it and keeps no copy but the last one it
// was told. Nothing here draws a control.
import { calls } from './calls.js';
import createTidewell from './tidewell.js';

// Key names that GLUT delivers as character codes; other named keys
// (arrows, function keys, Tab) are not characters and never reach it.
const NamedKeys = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127 };

// The key code a key press hands the program, or null for one it never
// sees: the browser's own shortcuts and keys that are not characters.
export function keyCode(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) {
    return null;
  }
  if (event.key in NamedKeys) {
    return NamedKeys[event.key];
  }
  const code = event.key.length === 1 ? event.key.charCodeAt(0) : 256;
  return code < 256 ? code : null;
}

// Frames per animation frame, as numerator and denominator: 1/4 up to 8.
export const Speeds = { 0.25: [1, 4], 0.5: [1, 2], 1: [1, 1], 2: [2, 1], 4: [4, 1], 8: [8, 1] };
// Slowest first (an object lists its whole-number keys first).
export const SpeedFactors = Object.keys(Speeds).sort((a, b) => a - b);

// Who reads the water's messages and what they have, as bits that the
// program's messages follow (web/run_messages.h numbers them so).
export const Voice = { FromAttributes: 1, Reload: 2, Keys: 4, TimeButtons: 8, MoveButtons: 16, RestartButton: 32 };

// The link's parameters that replay a flight, in the order a link writes
// them.
export const FlightParameters = ['frames', 'size', 'keys', 'drops'];

// A value as a link shows it: ':' and ',' as they are, which a query and a
// fragment need not escape, so that key and drop scripts read as written;
// '&', '#', '%', '+', spaces and the like escaped.
export function linkValue(text) {
  return encodeURIComponent(text).replace(/%3A/g, ':').replace(/%2C/g, ',');
}

// The fragment (with its '#', or '' for none) of a link that replays a
// flight: those of frames=, size=, keys= and drops= that it has, each a
// string or null (frames also a number, 0 for none), in that order. No
// server sees a fragment, so no server's limit on an address's length
// applies, and none logs the flight.
export function flightFragment(flight) {
  const parts = FlightParameters
    .map((name) => [name, flight[name]])
    .filter(([, value]) => value !== null && value !== undefined)
    .map(([name, value]) => `${name}=${linkValue(value)}`);
  return parts.length === 0 ? '' : `#${parts.join('&')}`;
}

// The program's WebAssembly, beside this module, where the package keeps it:
// a bundler that follows new URL(..., import.meta.url) copies it with the
// module; one that does not leaves it to be copied beside the bundle.
const ProgramFile = new URL('./tidewell.wasm', import.meta.url);

export class Run {
  // A new instance of the program, drawing on canvas. onAbort(message) is
  // told if the program stops with an error later.
  static async load(canvas, { onAbort = () => {}, framesPerTick = 1 } = {}) {
    const module = await createTidewell({
      canvas,
      onAbort: (what) => onAbort(`The program stopped with an error: ${what}`),
      locateFile: () => ProgramFile.href,
    });
    return new Run(canvas, module, framesPerTick);
  }

  constructor(canvas, module, framesPerTick) {
    this.canvas = canvas;
    this.module = module;
    // tidewellSeek becomes program.seek, and so on for every call the
    // program lists.
    this.program = Object.fromEntries(calls.map(([name, result, args]) => [
      name[8].toLowerCase() + name.slice(9),
      module.cwrap(name, result === 'void' ? null : result, args),
    ]));
    // Each animation frame runs this many frames of the loop and draws the
    // last: for tests that look at the water and the camera only.
    this.framesPerTick = Math.max(1, Math.floor(Number(framesPerTick) || 1));
    this.state = 'loading';
    this.frame = 0;
    // The frame a seek under way lands on, or null: it goes on a slice a
    // task, and the water waits for it.
    this.seekTarget = null;
    this.slicing = 0;
    // Told after every call into the program, with the state before it.
    this.onUpdate = () => {};
    // What keeps the animation frames from coming while the water runs (a
    // hidden page, a run scrolled out of view): the water waits on the
    // frame shown and goes on from it.
    this.holds = new Set();
    // Whether every frame is to be drawn, whatever the speed (a recording
    // keeps them all); and a promise to wait for before the next animation
    // frame, or null.
    this.everyFrame = () => false;
    this.gate = () => null;
    this.pending = 0;
    this.waiting = false;
    // The size= it started with; null: the drawing buffer follows the canvas.
    this.size = null;
    this.watching = null;
  }

  // Starts the water with a link's text: a whole address, or its query or
  // fragment alone, which the program reads by the capture tool's rules.
  // Returns '' or the one line that says why it cannot start.
  start(link) {
    // A long link goes through the program's own memory rather than the
    // stack a string argument takes.
    const bytes = this.module.lengthBytesUTF8(link);
    this.module.stringToUTF8(link, this.program.linkBuffer(bytes), bytes + 1);
    const error = this.program.start(...this.screenPixels());
    if (error !== '') {
      this.update('error');
      return error;
    }
    const size = this.program.linkSize();
    this.size = size === '' ? null : size;
    if (this.size === null) {
      this.followScreen();
    }
    this.update(this.program.state());
    this.schedule();
    return '';
  }

  // What the program says of the link without refusing it (parameters it
  // ignored, keys that do nothing), one note a line; '' for none.
  notes() {
    return this.state === 'error' ? '' : this.program.linkNotes();
  }

  update(state) {
    const before = this.state;
    this.state = state;
    if (state !== 'error') {
      this.frame = this.program.frameNumber();
      const target = this.program.seekTarget();
      this.seekTarget = target < 0 ? null : target;
    }
    this.onUpdate(before);
  }

  live() {
    return this.state === 'running' || this.state === 'paused';
  }

  hold(reason, on) {
    if (on) {
      this.holds.add(reason);
    } else if (this.holds.delete(reason)) {
      this.schedule();
    }
  }

  get seeking() {
    return this.seekTarget !== null;
  }

  schedule() {
    if (this.holds.size > 0) {
      return;
    }
    // A seek's slices are timer tasks of their own, not animation frames:
    // the page's other timers, its input and its calls from scripts come
    // between them (measured: a script waited 160 to 310 ms at worst behind
    // animation-frame slices, 55 ms behind these; messages to itself, which
    // have no timer's 4 ms floor, 60 to 80 ms).
    if (this.seeking) {
      this.slicing ||= setTimeout(() => this.slice(), 0);
      return;
    }
    if (this.pending !== 0 || this.waiting || this.state !== 'running') {
      return;
    }
    const gate = this.gate();
    if (gate !== null) {
      this.waiting = true;
      gate.then(() => {
        this.waiting = false;
        this.schedule();
      });
      return;
    }
    this.pending = requestAnimationFrame(() => this.tick());
  }

  slice() {
    this.slicing = 0;
    if (this.holds.size === 0 && this.seeking) {
      this.update(this.program.seekOn());
    }
    this.schedule();
  }

  tick() {
    this.pending = 0;
    if (this.holds.size > 0 || this.state !== 'running' || this.seeking) {
      this.schedule();
      return;
    }
    if (this.everyFrame()) {
      for (let frames = this.program.framesForTick(); frames > 0; --frames) {
        this.update(this.program.frame());
      }
    } else {
      this.update(this.framesPerTick === 1 ? this.program.tick() : this.program.framesDrawingLast(this.framesPerTick));
    }
    this.schedule();
  }

  // Stops the animation frames for good: the run is being let go.
  close() {
    cancelAnimationFrame(this.pending);
    clearTimeout(this.slicing);
    this.pending = 0;
    this.slicing = 0;
    this.state = 'closed';
    this.watching?.disconnect();
  }

  press(code) {
    if (this.state !== 'loading' && this.state !== 'error') {
      this.update(this.program.key(code));
    }
  }

  // Running, or during a seek: the water holds on the frame reached.
  pause() {
    if (this.state === 'running' || this.seeking) {
      this.update(this.program.pause());
    }
  }

  // The pause of a screen that asks for reduced motion, on the still
  // surface of frame 0.
  holdStill() {
    if (this.state === 'running') {
      this.update(this.program.holdStill());
    }
  }

  // voice: Voice's bits.
  speakTo(voice) {
    if (this.live() || this.state === 'stopped') {
      this.update(this.program.setVoice(voice));
    }
  }

  play() {
    if (this.state === 'paused') {
      this.update(this.program.resume());
      this.schedule();
    }
  }

  step() {
    if (this.state === 'paused') {
      this.update(this.program.step());
    }
  }

  // Sets out for frame target, which is drawn once reached, in slices of
  // an animation frame each; the water goes on running if it ran.
  seek(target) {
    if (this.live() || this.state === 'stopped') {
      if (Number.isFinite(target)) {
        this.update(this.program.seek(Math.max(0, Math.floor(target))));
        this.schedule();
      }
    }
  }

  restart() {
    if (this.state !== 'loading' && this.state !== 'error') {
      this.update(this.program.restart());
      this.schedule();
    }
  }

  setSpeed(factor) {
    const fraction = Speeds[factor];
    if (fraction === undefined) {
      throw new RangeError(`speed takes one of ${SpeedFactors.join(', ')}, not ${factor}`);
    }
    this.program.setSpeed(...fraction);
  }

  // A drop at the grid point under (clientX, clientY), if the water is
  // there; returns whether one fell.
  dropAt(clientX, clientY) {
    if (!this.live()) {
      return false;
    }
    const box = this.pictureBox();
    const x = ((clientX - box.left) / box.width) * 2 - 1;
    const y = 1 - ((clientY - box.top) / box.height) * 2;
    return this.program.dropAt(x, y) !== '';
  }

  // Where the picture is on the screen: the canvas's box, or the part of it
  // that a fixed drawing buffer shown whole (object-fit: contain) fills.
  pictureBox() {
    const box = this.canvas.getBoundingClientRect();
    if (getComputedStyle(this.canvas).objectFit !== 'contain' || this.canvas.width === 0 || this.canvas.height === 0) {
      return box;
    }
    const scale = Math.min(box.width / this.canvas.width, box.height / this.canvas.height);
    const width = this.canvas.width * scale;
    const height = this.canvas.height * scale;
    return { left: box.left + (box.width - width) / 2, top: box.top + (box.height - height) / 2, width, height };
  }

  // The flight so far as a link's values, null where it has none: frames=,
  // the keys and drops it handled, and the size= it started with.
  flight() {
    const frames = this.program.shareFrames();
    const keys = this.program.shareKeys();
    const drops = this.program.shareDrops();
    return {
      frames: frames > 0 ? String(frames) : null,
      size: this.size,
      keys: keys === '' ? null : keys,
      drops: drops === '' ? null : drops,
    };
  }

  // The canvas's size in the screen's own pixels: the drawing buffer that
  // shows the picture sharp.
  screenPixels() {
    const box = this.canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio))];
  }

  // Without size= the drawing buffer follows the canvas when the layout
  // changes it (a resize, a phone turned) and when the pixel ratio does (a
  // zoom, another screen), which changes no CSS size.
  followScreen() {
    const fit = () => {
      if (this.state !== 'closed') {
        this.program.fit(...this.screenPixels());
      }
    };
    this.watching = new ResizeObserver(fit);
    this.watching.observe(this.canvas);
    const watchRatio = () => {
      matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        fit();
        watchRatio();
      }, { once: true });
    };
    watchRatio();
  }
}
