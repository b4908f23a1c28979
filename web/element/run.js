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

// The page's WebGL contexts. A browser keeps about sixteen live on a page
// and takes the oldest back past that, so a run holds one only while it is
// wanted (in view, on the page): one that is not gives it up on purpose
// (WEBGL_lose_context) ContextGrace ms later, and takes it again when it is
// wanted, drawing the frame it is on from its own memory, which the context
// never held. A run that needs a context while ContextBudget are live makes
// the ones not wanted give theirs up at once, longest held first. The
// budget leaves the page room for contexts of its own.
export const ContextBudget = 12;
export const ContextGrace = 2000;
const liveContexts = new Set();

function makeRoomForContext() {
  for (const run of [...liveContexts]) {
    if (liveContexts.size < ContextBudget) {
      return;
    }
    if (!run.wanted) {
      run.releaseContext();
    }
  }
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
    // Its WebGL context: none (before the start), live, released (given up
    // on purpose), lost (the browser took it) or returning. Told 'lost',
    // 'restored' or 'failed' (with a message) when the browser takes it or
    // gives it back, or the renderer cannot be built on it again.
    this.context = 'none';
    this.gl = null;
    this.wanted = true;
    this.graceTimer = 0;
    this.onContext = () => {};
  }

  // Starts the water with a link's text: a whole address, or its query or
  // fragment alone, which the program reads by the capture tool's rules.
  // Returns '' or the one line that says why it cannot start.
  start(link) {
    // A long link goes through the program's own memory rather than the
    // stack a string argument takes.
    const bytes = this.module.lengthBytesUTF8(link);
    this.module.stringToUTF8(link, this.program.linkBuffer(bytes), bytes + 1);
    makeRoomForContext();
    const error = this.program.start(...this.screenPixels());
    if (error !== '') {
      this.update('error');
      return error;
    }
    this.watchContext();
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

  schedule() {
    if (this.pending !== 0 || this.waiting || this.state !== 'running' || this.holds.size > 0) {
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

  tick() {
    this.pending = 0;
    if (this.holds.size > 0 || this.state !== 'running') {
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

  // Stops the animation frames for good: the run is being let go, and its
  // context with it, at once, before the next run makes its own.
  close() {
    cancelAnimationFrame(this.pending);
    this.pending = 0;
    this.releaseContext();
    clearTimeout(this.graceTimer);
    this.state = 'closed';
    this.watching?.disconnect();
  }

  // The context the program made on its canvas at the start, and what
  // happens to it.
  watchContext() {
    this.gl = this.canvas.getContext('webgl2') ?? this.canvas.getContext('webgl');
    this.loser = this.gl?.getExtension('WEBGL_lose_context') ?? null;
    this.context = 'live';
    liveContexts.add(this);
    this.canvas.addEventListener('webglcontextlost', (event) => {
      // Without this the browser never gives it back.
      event.preventDefault();
      liveContexts.delete(this);
      this.hold('context', true);
      if (this.context !== 'released') {
        this.context = 'lost';
        this.onContext('lost');
      }
    });
    this.canvas.addEventListener('webglcontextrestored', () => {
      if (this.state === 'closed') {
        return;
      }
      const taken = this.context === 'lost';
      const error = this.program.restoreRenderer();
      if (error !== '') {
        this.context = 'lost';
        this.onContext('failed', `The water's WebGL context came back, but it cannot draw on it: ${error}`);
        return;
      }
      this.context = 'live';
      liveContexts.add(this);
      this.hold('context', false);
      if (taken) {
        this.onContext('restored');
      }
    });
  }

  // Whether the run is wanted (in view and on the page): one that is not
  // gives its context up after a while, one that is takes it again.
  want(wanted) {
    this.wanted = wanted;
    clearTimeout(this.graceTimer);
    if (!wanted) {
      this.graceTimer = setTimeout(() => this.releaseContext(), ContextGrace);
    } else if (this.context === 'released') {
      // After every run has been told what a scroll did to it (each has an
      // observer of its own), so that those it took out of view make room.
      this.graceTimer = setTimeout(() => this.retakeContext(), 0);
    }
  }

  // Resolves once the canvas holds the frame shown: at once while the
  // context is live, or once a context given up is taken back for the
  // moment (given up again later if the run is still not wanted). Rejects
  // while the browser has it.
  pictureReady() {
    if (this.context === 'lost') {
      return Promise.reject(new Error('no picture while the browser has taken the WebGL context back'));
    }
    if (this.context !== 'released' && this.context !== 'returning') {
      return Promise.resolve();
    }
    // After the run's own listener, which draws the frame again.
    const drawn = new Promise((done) => this.canvas.addEventListener('webglcontextrestored', done, { once: true }));
    const wanted = this.wanted;
    this.wanted = true;
    this.retakeContext();
    this.want(wanted);
    return drawn;
  }

  retakeContext() {
    if (this.wanted && this.context === 'released' && this.state !== 'closed') {
      makeRoomForContext();
      // Counted from now: the browser makes it before it says so.
      this.context = 'returning';
      liveContexts.add(this);
      this.loser.restoreContext();
    }
  }

  releaseContext() {
    if (this.context === 'live' && this.loser !== null) {
      this.context = 'released';
      liveContexts.delete(this);
      this.hold('context', true);
      this.loser.loseContext();
    }
  }

  press(code) {
    if (this.state !== 'loading' && this.state !== 'error') {
      this.update(this.program.key(code));
    }
  }

  pause() {
    if (this.state === 'running') {
      this.update(this.program.pause());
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

  // Frame target of the flight so far, drawn; the water goes on running if
  // it ran.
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
      // A canvas with no box (off the page, not displayed) keeps its
      // buffer and its picture for when it is shown again.
      const box = this.canvas.getBoundingClientRect();
      if (this.state !== 'closed' && box.width > 0 && box.height > 0) {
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
