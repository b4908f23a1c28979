// One run of the water program on one canvas at a time: an instance of the
// WebAssembly program of its own (its own memory; its own WebGL context,
// while it needs one), the animation frames it is given, and the calls that
// work its time, its keys and its drops. The program owns the run's state;
// after every call that can change it, the program hands over its whole
// status, which this keeps: the one copy on this side, which the element and
// the page read. Nothing here draws a control.
import { calls, linkParameters } from './calls.js';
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
const Speeds = { 0.25: [1, 4], 0.5: [1, 2], 1: [1, 1], 2: [2, 1], 4: [4, 1], 8: [8, 1] };
// Slowest first (an object lists its whole-number keys first).
export const SpeedFactors = Object.keys(Speeds).sort((a, b) => a - b);

// The fraction of a speed factor; the one place a speed is refused.
export function speedFraction(factor) {
  const fraction = Speeds[factor];
  if (fraction === undefined) {
    throw new RangeError(`speed takes one of ${SpeedFactors.join(', ')}, not ${factor}`);
  }
  return fraction;
}

// The link's parameters, which the element's attributes mirror.
export { linkParameters };

// The program's WebAssembly, beside this module, where the package keeps it:
// a bundler that follows new URL(..., import.meta.url) copies it with the
// module; one that does not leaves it to be copied beside the bundle.
const ProgramFile = new URL('./tidewell.wasm', import.meta.url);

// What a reader of the water's messages has, as bits the program's messages
// follow (web/run_messages.h numbers them so): a link that is the page's own
// address (a reload starts it again), keys that reach the water, and the
// controls shown.
export const Voice = { Reload: 2, Keys: 4, TimeButtons: 8, MoveButtons: 16, RestartButton: 32 };

// How a start leaves the water (main.cpp's StartAs).
const StartAs = { running: 0, paused: 1, still: 2 };

// A browser keeps about sixteen live WebGL contexts a page and takes the
// oldest back past that, so a run holds one only while it is wanted (in view
// and on the page): one that is not gives it up on purpose
// (WEBGL_lose_context) ContextGrace ms later, and takes it again when it is
// wanted, drawing the frame it is on from its own memory, which the context
// never held. A run that needs a context while ContextBudget are live makes
// those not wanted give theirs up at once, the longest held first. The
// budget leaves the page room for contexts of its own.
export const ContextBudget = 12;
export const ContextGrace = 2000;

const lostMessage = (frame) => `The browser took this water's WebGL context back (a page keeps only so many): it ` +
  `waits on frame ${frame} and draws it again when the context comes back.`;

// The status before a program has told its own, and after it is let go.
const Loading = Object.freeze({
  state: 'loading', reason: '', frame: 0, end: 0, time: 0, speed: null, size: '', look: null, message: '',
  notes: [], invalid: false, seek: -1,
});

export class Run {
  #canvas = null;
  #module = null;
  #program = null;
  #status = Loading;
  // Told after every new status, with the one before it.
  #onUpdate;
  // Frames of the loop each animation frame, the last drawn (hooks).
  #framesPerTick = 1;
  // What keeps the animation frames from coming while the water runs (a
  // hidden page, a run scrolled out of view): the water waits on the frame
  // shown and goes on from it. Kept across loads.
  #holds = new Set();
  // A recording's wait before the next animation frame (a function giving
  // a promise or null), or null: every frame is then drawn, whatever the
  // speed.
  #recording = null;
  #pending = 0;
  #slicing = 0;
  #waiting = false;
  #watching = null;
  #loading = null;
  #used = false;
  // The program's status as it told it, which #status follows but while
  // the browser has the context.
  #told = Loading;
  // The WebGL context of the program's canvas: none (before a start),
  // live, released (given up on purpose), lost (the browser took it) or
  // returning (asked back).
  #context = 'none';
  #loser = null;
  #grace = 0;
  // The runs whose contexts are live or returning, the longest held first.
  static #live = new Set();

  constructor(onUpdate) {
    this.#onUpdate = onUpdate;
  }

  // The status: state (loading, running, paused, stopped, contextlost while
  // the browser has taken the WebGL context back, or error), reason
  // (why it stopped: frames or escape), frame (the frame shown), end (the
  // time line's), time (the frame's simulated time), speed, size (the
  // link's size=, or ''), message, notes (one a line), invalid (the link
  // cannot start the water) and seek (the frame a seek under way lands on,
  // or -1).
  get status() {
    return this.#status;
  }

  get state() {
    return this.#status.state;
  }

  get frame() {
    return this.#status.frame;
  }

  // Whether a seek is under way: it goes on a slice a task, and the water
  // waits for it.
  get seeking() {
    return this.#status.seek >= 0;
  }

  // Whether it has a flight to show: it started and has not failed.
  get started() {
    return ['running', 'paused', 'stopped', 'contextlost'].includes(this.#status.state);
  }

  // Whether a program instance has had the canvas, even one let go since:
  // its WebGL context is then that program's for good.
  get used() {
    return this.#used;
  }

  // A new instance of the program on canvas, in place of the one before;
  // true once it can start, false if it failed (the status says why) or
  // another load came after it.
  // For tests and benchmarks, hooks.framesPerTick runs that many frames of
  // the loop each animation frame, drawing the last, and hooks.loaded is
  // told of each program instance made.
  async load(canvas, hooks = {}) {
    this.#letGo();
    const loading = {};
    this.#loading = loading;
    this.#canvas = canvas;
    this.#used = false;
    this.#framesPerTick = Math.max(1, Math.floor(Number(hooks.framesPerTick) || 1));
    this.#take(Loading);
    let module;
    try {
      module = await createTidewell({
        canvas,
        onAbort: (what) => this.#failed(loading, `The program stopped with an error: ${what}`),
        locateFile: () => ProgramFile.href,
      });
    } catch (error) {
      this.#failed(loading, `The WebAssembly program could not be loaded: ${error.message ?? error}`);
      return false;
    }
    if (this.#loading !== loading) {
      return false;
    }
    this.#module = module;
    this.#used = true;
    hooks.loaded?.(module);
    // tidewellSeek becomes program.seek, and so on for every call the
    // program lists.
    this.#program = Object.fromEntries(calls.map(([name, result, args]) => [
      name[8].toLowerCase() + name.slice(9),
      module.cwrap(name, result === 'void' ? null : result, args),
    ]));
    return true;
  }

  // Starts the water with a link's text (a whole address, or its query or
  // fragment alone, which the program reads by the capture tool's rules),
  // or else with the parameters' values (name to value, null for none), at
  // speed; paused: false, true, or 'still' (for reduced motion).
  start({ link = null, parameters = {}, speed = 1, paused = false }) {
    if (link !== null) {
      this.#write(link, (bytes) => this.#program.linkBuffer(bytes));
    } else {
      for (const name of linkParameters) {
        const value = parameters[name];
        if (value !== null && value !== undefined) {
          this.#write(value, (bytes) => this.#program.parameterBuffer(name, bytes));
        }
      }
    }
    this.#program.setSpeed(...speedFraction(speed));
    // The start makes the context.
    Run.#makeRoom();
    const startAs = paused === 'still' ? StartAs.still : paused ? StartAs.paused : StartAs.running;
    this.#update(this.#program.start(...this.#screenPixels(), startAs));
    if (this.started) {
      this.#watchContext();
    }
    if (this.started && this.#status.size === '') {
      this.#followScreen();
    }
    this.#schedule();
  }

  // A long text goes through the program's own memory rather than the
  // stack a string argument takes.
  #write(text, room) {
    const bytes = this.#module.lengthBytesUTF8(text);
    this.#module.stringToUTF8(text, room(bytes), bytes + 1);
  }

  #update(json) {
    this.#take(JSON.parse(json));
  }

  #take(status) {
    const before = this.#status;
    this.#told = status;
    const waits = this.#context === 'lost' && ['running', 'paused', 'stopped'].includes(status.state);
    this.#status = waits ? { ...status, state: 'contextlost', message: lostMessage(status.frame) } : status;
    this.#onUpdate(before);
  }

  #failed(loading, message) {
    if (this.#loading !== loading || this.#status.state === 'error') {
      return;
    }
    this.#letGo();
    this.#take({ ...Loading, state: 'error', message });
  }

  hold(reason, on) {
    if (on) {
      this.#holds.add(reason);
    } else if (this.#holds.delete(reason)) {
      this.#schedule();
    }
    if (reason === 'offscreen' || reason === 'detached') {
      this.#want(this.#wanted);
    }
  }

  get #wanted() {
    return !this.#holds.has('offscreen') && !this.#holds.has('detached');
  }

  // The context the program made on its canvas at the start, and what
  // becomes of it.
  #watchContext() {
    const canvas = this.#canvas;
    const program = this.#program;
    const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
    this.#loser = gl?.getExtension('WEBGL_lose_context') ?? null;
    this.#context = 'live';
    Run.#live.add(this);
    const ours = () => this.#program === program;
    canvas.addEventListener('webglcontextlost', (event) => {
      // Without this the browser never gives it back.
      event.preventDefault();
      if (!ours()) {
        return;
      }
      Run.#live.delete(this);
      this.hold('context', true);
      if (this.#context !== 'released') {
        this.#context = 'lost';
        this.#take(this.#told);
      }
    });
    canvas.addEventListener('webglcontextrestored', () => {
      if (!ours()) {
        return;
      }
      const error = program.restoreRenderer();
      if (error !== '') {
        this.#failed(this.#loading, `The water's WebGL context came back, but it cannot draw on it: ${error}`);
        return;
      }
      const taken = this.#context === 'lost';
      this.#context = 'live';
      Run.#live.add(this);
      if (taken) {
        this.#take(this.#told);
      }
      this.hold('context', false);
    });
    this.#want(this.#wanted);
  }

  // A run not wanted gives its context up after a while; one wanted takes
  // it again, once every run has been told what a scroll did to it (each
  // element has an observer of its own), so that those it took out of view
  // make room first.
  #want(wanted) {
    clearTimeout(this.#grace);
    if (!wanted) {
      this.#grace = setTimeout(() => this.#release(), ContextGrace);
    } else if (this.#context === 'released') {
      this.#grace = setTimeout(() => this.#retake(), 0);
    }
  }

  #retake() {
    if (this.#context === 'released' && this.#program !== null) {
      Run.#makeRoom();
      // Counted from now: the browser makes it before it says so.
      this.#context = 'returning';
      Run.#live.add(this);
      this.#loser.restoreContext();
    }
  }

  #release() {
    if (this.#context === 'live' && this.#loser !== null) {
      this.#context = 'released';
      Run.#live.delete(this);
      this.hold('context', true);
      this.#loser.loseContext();
    }
  }

  static #makeRoom() {
    for (const run of [...Run.#live]) {
      if (Run.#live.size < ContextBudget) {
        return;
      }
      if (!run.#wanted) {
        run.#release();
      }
    }
  }

  // Resolves once the canvas holds the frame shown: at once while its
  // context is live, or once a context given up has been taken back for
  // the moment (and given up again later if the run is still not wanted).
  // Rejects while the browser has it.
  pictureReady() {
    if (this.#context === 'lost') {
      return Promise.reject(new Error('no picture while the browser has taken the WebGL context back'));
    }
    if (this.#context !== 'released' && this.#context !== 'returning') {
      return Promise.resolve();
    }
    // After the run's own listener, which draws the frame again.
    const drawn = new Promise((done) => this.#canvas.addEventListener('webglcontextrestored', done, { once: true }));
    this.#retake();
    this.#want(this.#wanted);
    return drawn;
  }

  // For a recording: draws every frame, whatever the speed, and waits
  // before each animation frame for the promise wait() gives (null: none);
  // null draws as the speed says again.
  drawEveryFrame(wait) {
    this.#recording = wait;
    this.#schedule();
  }

  #schedule() {
    if (this.#holds.size > 0) {
      return;
    }
    // A seek's slices are timer tasks of their own, not animation frames:
    // the page's other timers, its input and its calls from scripts come
    // between them (measured: a script waited 160 to 310 ms at worst behind
    // animation-frame slices, 55 ms behind these; messages to itself, which
    // have no timer's 4 ms floor, 60 to 80 ms).
    if (this.seeking) {
      this.#slicing ||= setTimeout(() => this.#slice(), 0);
      return;
    }
    if (this.#pending !== 0 || this.#waiting || this.#status.state !== 'running') {
      return;
    }
    const gate = this.#recording?.() ?? null;
    if (gate !== null) {
      this.#waiting = true;
      gate.then(() => {
        this.#waiting = false;
        this.#schedule();
      });
      return;
    }
    this.#pending = requestAnimationFrame(() => this.#tick());
  }

  #slice() {
    this.#slicing = 0;
    if (this.#holds.size === 0 && this.seeking) {
      this.#update(this.#program.seekOn());
    }
    this.#schedule();
  }

  #tick() {
    this.#pending = 0;
    if (this.#holds.size > 0 || this.#status.state !== 'running' || this.seeking) {
      this.#schedule();
      return;
    }
    if (this.#recording !== null) {
      for (let frames = this.#program.framesForTick(); frames > 0; --frames) {
        this.#update(this.#program.frame());
      }
    } else {
      this.#update(this.#framesPerTick === 1 ? this.#program.tick()
        : this.#program.framesDrawingLast(this.#framesPerTick));
    }
    this.#schedule();
  }

  // Stops the animation frames for good and lets the program go, and its
  // context at once, before the next program makes its own.
  #letGo() {
    this.#release();
    clearTimeout(this.#grace);
    Run.#live.delete(this);
    this.#context = 'none';
    this.#loser = null;
    this.#holds.delete('context');
    cancelAnimationFrame(this.#pending);
    clearTimeout(this.#slicing);
    this.#pending = 0;
    this.#slicing = 0;
    this.#waiting = false;
    this.#watching?.disconnect();
    this.#watching = null;
    this.#loading = null;
    this.#module = null;
    this.#program = null;
  }

  // Each call below does nothing before the water has started or once it
  // has failed.
  #call(name, ...args) {
    if (this.started) {
      this.#update(this.#program[name](...args));
      this.#schedule();
    }
  }

  // A key by its code; returns whether the water took it (it is then in
  // the flight), as a drop's does.
  press(code) {
    if (!this.started) {
      return false;
    }
    return this.#tookIn(this.#program.key(code));
  }

  // Running, or during a seek: the water holds on the frame reached.
  pause() {
    if (this.state === 'running' || this.seeking) {
      this.#call('pause');
    }
  }

  // voice: Voice's bits.
  speakTo(voice) {
    this.#call('setVoice', voice);
  }

  play() {
    if (this.state === 'paused') {
      this.#call('resume');
    }
  }

  step() {
    if (this.state === 'paused') {
      this.#call('step');
    }
  }

  // Sets out for frame target, which is drawn once reached, in slices of a
  // task each; the water goes on running if it ran.
  seek(target) {
    if (Number.isFinite(target)) {
      this.#call('seek', Math.max(0, Math.floor(target)));
    }
  }

  restart() {
    this.#call('restart');
  }

  setSpeed(factor) {
    this.#call('setSpeed', ...speedFraction(factor));
  }

  // The look the water is shown in from now on, 'plain' or 'pool'; the
  // flight goes on as it was.
  setLook(look) {
    this.#call('setLook', look);
  }

  // A drop at the grid point under (clientX, clientY), if the water is
  // there; returns whether one fell.
  dropAt(clientX, clientY) {
    if (this.state !== 'running' && this.state !== 'paused') {
      return false;
    }
    const box = this.#pictureBox();
    const x = ((clientX - box.left) / box.width) * 2 - 1;
    const y = 1 - ((clientY - box.top) / box.height) * 2;
    return this.#tookIn(this.#program.dropAt(x, y));
  }

  // The status of a call that puts something into the flight, or '' from
  // one the water refused, which changed nothing: whether it went in.
  #tookIn(status) {
    if (status === '') {
      return false;
    }
    this.#update(status);
    this.#schedule();
    return true;
  }

  // The link that replays the flight so far: its fragment ('' for none)
  // and its values (null where it has none), or null before a start.
  share() {
    return this.started ? JSON.parse(this.#program.share()) : null;
  }

  checksum() {
    return this.started ? this.#program.checksum() : '';
  }

  viewState() {
    return this.started ? this.#program.viewState() : '';
  }

  // Where the picture is on the screen: the canvas's box, or the part of it
  // that a fixed drawing buffer shown whole (object-fit: contain) fills.
  #pictureBox() {
    const canvas = this.#canvas;
    const box = canvas.getBoundingClientRect();
    if (getComputedStyle(canvas).objectFit !== 'contain' || canvas.width === 0 || canvas.height === 0) {
      return box;
    }
    const scale = Math.min(box.width / canvas.width, box.height / canvas.height);
    const width = canvas.width * scale;
    const height = canvas.height * scale;
    return { left: box.left + (box.width - width) / 2, top: box.top + (box.height - height) / 2, width, height };
  }

  // The canvas's size in the screen's own pixels: the drawing buffer that
  // shows the picture sharp.
  #screenPixels() {
    const box = this.#canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio))];
  }

  // Without size= the drawing buffer follows the canvas when the layout
  // changes it (a resize, a phone turned) and when the pixel ratio does (a
  // zoom, another screen), which changes no CSS size.
  #followScreen() {
    const program = this.#program;
    const fit = () => {
      // A canvas with no box (off the page, not displayed) keeps its buffer
      // and its picture for when it is shown again.
      const box = this.#canvas.getBoundingClientRect();
      if (this.#program === program && box.width > 0 && box.height > 0) {
        program.fit(...this.#screenPixels());
      }
    };
    this.#watching = new ResizeObserver(fit);
    this.#watching.observe(this.#canvas);
    const watchRatio = () => {
      matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        if (this.#program === program) {
          fit();
          watchRatio();
        }
      }, { once: true });
    };
    watchRatio();
  }
}
