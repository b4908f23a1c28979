// <tidewell-water>: the water on any page. Each element is a run of the
// program of its own (./run.js) on a canvas of its own, filling the
// element's box, sharp on the screen it is on; its attributes are a link's
// parameters and its manners, its methods and events those of Tidewell's
// page. It waits while it is out of view or its page is hidden, and does not
// set the water going by itself where the screen asks for reduced motion.
import { FlightParameters, Run, SpeedFactors, Speeds, flightFragment, keyCode } from './run.js';

// A held button presses its key again after RepeatDelay ms, then every
// RepeatEvery ms until it is let go, as a held key repeats on a keyboard.
const RepeatDelay = 400;
const RepeatEvery = 50;

// The ten camera moves, as the page's buttons name them.
const Moves = [
  ['a', 'Turn left'], ['w', 'Forward'], ['d', 'Turn right'], ['x', 'Tilt up'], ['y', 'Tilt down'],
  ['c', 'Step left'], ['s', 'Backward'], ['v', 'Step right'], ['r', 'Rise'], ['f', 'Sink'],
];

const Controls = ['none', 'flight', 'all'];
const Keyboards = ['focus', 'page', 'none'];

const PausedMessage = 'Paused: Space or Play goes on, . or Step makes one frame; the keys still fly the camera.';
const StillMessage = 'Paused on the still surface, as this screen asks for reduced motion: Play starts the waves.';

const Style = `
:host {
  display: block;
  width: 400px;
  height: 400px;
  background: #000;
  color: #dbe7f3;
  font: 14px/1.3 system-ui, sans-serif;
}
:host([hidden]) { display: none; }
.frame {
  display: grid;
  grid-template-rows: minmax(0, 1fr) auto;
  width: 100%;
  height: 100%;
}
.water { position: relative; min-height: 0; min-width: 0; }
canvas {
  display: block;
  width: 100%;
  height: 100%;
  /* A finger on the water drops ripples: it neither scrolls nor zooms. */
  touch-action: none;
}
/* size= fixes the drawing buffer: the picture shown whole in the box. */
canvas.sized { object-fit: contain; }
canvas:focus-visible { outline: 2px solid #5fa8ff; outline-offset: -2px; }
.message {
  position: absolute;
  inset: 0;
  margin: 0;
  padding: 8px;
  color: #ff9c8a;
}
.panel {
  display: grid;
  gap: 4px;
  padding: 4px;
  background: #0b1320;
}
[hidden] { display: none; }
.row { display: flex; flex-wrap: wrap; gap: 4px; align-items: center; }
.moves { display: grid; grid-template-columns: repeat(5, minmax(44px, 1fr)); gap: 4px; }
button, select {
  font: inherit;
  min-width: 44px;
  min-height: 44px;
  padding: 2px 4px;
  border: 1px solid #36506b;
  border-radius: 4px;
  background: #16263a;
  color: inherit;
  touch-action: manipulation;
  user-select: none;
  -webkit-user-select: none;
}
/* The select drawn here, arrow and all: WebKit's own control is white. */
select {
  appearance: none;
  -webkit-appearance: none;
  padding-right: 1.8em;
  background-image: linear-gradient(45deg, transparent 50%, currentColor 50%),
    linear-gradient(135deg, currentColor 50%, transparent 50%);
  background-position: right 0.95em center, right 0.6em center;
  background-size: 0.35em 0.35em;
  background-repeat: no-repeat;
  color-scheme: dark;
}
button:disabled, select:disabled, input:disabled { opacity: 0.5; }
kbd { font-family: ui-monospace, monospace; color: #9fd0ff; }
.timeline { flex: 1 1 120px; display: grid; }
.status { margin: 0; }
`;

function html(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value !== false) {
      element.setAttribute(name, value === true ? '' : value);
    }
  }
  element.append(...children);
  return element;
}

function button(label, key, attributes = {}) {
  return html('button', { type: 'button', ...attributes }, label, ...(key ? [' ', html('kbd', {}, key)] : []));
}

export class TidewellWater extends HTMLElement {
  static get observedAttributes() {
    return [...FlightParameters, 'link', 'controls', 'speed', 'keyboard'];
  }

  #run = null;
  #loading = null;
  #started = false;
  #canvas = null;
  #parts = null;
  #message = '';
  #error = '';
  #lastFrame = null;
  #holds = new Set();
  #repeating = null;
  #dragging = null;
  #keysOn = null;
  #seen = null;
  #wired = new WeakSet();
  #ready;
  #readyPending = false;
  #becomeReady;

  constructor() {
    super();
    this.#newReady();
    const shadow = this.attachShadow({ mode: 'open' });
    this.#canvas = html('canvas', { part: 'canvas', tabindex: '0', 'aria-label': 'The water surface' });
    // A canvas the page puts in the element (slot="canvas") is the one it
    // draws on, and controls it puts in it (slot="controls") the ones it
    // works. The parts let a page lay them out: display: contents on the
    // element and its frame, water and panel makes them the page's own
    // boxes.
    const message = html('p', { class: 'message', part: 'message', role: 'alert', hidden: true });
    const builtIn = html('div', { class: 'built-in' });
    const controls = html('slot', { name: 'controls' }, builtIn);
    const panel = html('div', { class: 'panel', part: 'panel', hidden: true }, controls);
    this.#parts = { message, builtIn, panel };
    shadow.append(html('style', {}, Style), html('div', { class: 'frame', part: 'frame' },
      html('div', { class: 'water', part: 'water' }, html('slot', { name: 'canvas' }, this.#canvas), message),
      panel));
    controls.addEventListener('slotchange', () => this.#adoptControls());
    shadow.querySelector('slot[name="canvas"]').addEventListener('slotchange', () => this.#watchCanvas());
    this.#watchPointer();
  }

  // --- the element's properties, mirroring its attributes -----------------

  get controls() {
    const value = this.getAttribute('controls');
    return Controls.includes(value) ? value : 'none';
  }

  set controls(value) {
    this.setAttribute('controls', value);
  }

  get keyboard() {
    const value = this.getAttribute('keyboard');
    return Keyboards.includes(value) ? value : 'focus';
  }

  set keyboard(value) {
    this.setAttribute('keyboard', value);
  }

  get speed() {
    const value = Number(this.getAttribute('speed') ?? 1);
    return value in Speeds ? value : 1;
  }

  set speed(value) {
    if (!(Number(value) in Speeds)) {
      throw new RangeError(`speed takes one of ${SpeedFactors.join(', ')}, not ${value}`);
    }
    this.setAttribute('speed', String(value));
  }

  get state() {
    return this.#run?.state === 'closed' ? 'loading' : this.#run?.state ?? (this.#error ? 'error' : 'loading');
  }

  get frame() {
    return this.#run?.frame ?? 0;
  }

  // The simulation time of the frame shown.
  get time() {
    return this.#started ? this.#run.program.simTime() : 0;
  }

  // The line that says what the water is doing: why it stopped, why it
  // cannot start, or that it is paused; empty while it runs.
  get message() {
    return this.#message;
  }

  // Resolves once the water has started, or has failed to (state says
  // which); another flight's start is another promise.
  get ready() {
    return this.#ready;
  }

  // The canvas it draws on.
  get canvas() {
    return this.#currentCanvas();
  }

  // --- the script interface -------------------------------------------------

  checksum() {
    return this.#started ? this.#run.program.checksum() : '';
  }

  viewState() {
    return this.#started ? this.#run.program.viewState() : '';
  }

  // The flight so far as the attribute values (and link parameters) that
  // replay it: frames, size, keys, drops; null where there is none.
  flight() {
    if (!this.#started) {
      return null;
    }
    return this.#run.flight();
  }

  // What the element says of its link without refusing it (parameters it
  // ignored, keys that do nothing), one note a line; empty for none.
  get notes() {
    return this.#started ? this.#run.notes() : '';
  }

  // The absolute link, on base (this page by default), that replays the
  // flight so far on Tidewell's page.
  shareLink(base = window.location.href) {
    if (!this.#started) {
      return '';
    }
    const url = new URL(base, window.location.href);
    return url.origin + url.pathname + flightFragment(this.#run.flight());
  }

  play() {
    this.#run?.play();
  }

  pause() {
    this.#run?.pause();
  }

  step() {
    this.#run?.step();
  }

  // Shows frame `frame` of the flight so far; resolves with the frame shown.
  async seek(frame) {
    const target = Number(frame);
    if (this.#started && Number.isFinite(target)) {
      this.#emit('seeking', { frame: Math.max(0, Math.floor(target)) });
      this.#run.seek(target);
    }
    return this.frame;
  }

  restart() {
    this.#run?.restart();
  }

  // Handles each character of keys as if pressed (the desktop's keys; other
  // characters do nothing), as a scripted path instead of a hand.
  press(keys) {
    for (const key of String(keys)) {
      const code = key.charCodeAt(0);
      if (code < 256) {
        this.#run?.press(code);
      }
    }
  }

  // The frame shown, as a PNG.
  picture() {
    return new Promise((done, fail) => {
      this.#currentCanvas().toBlob((blob) => (blob ? done(blob) : fail(new Error('no picture to take'))), 'image/png');
    });
  }

  // For Tidewell's page, which records: the run, when there is one.
  get run() {
    return this.#run;
  }

  // --- its life on the page -------------------------------------------------

  connectedCallback() {
    this.#hold('detached', false);
    this.#seen ??= new IntersectionObserver((entries) => {
      const visible = entries[entries.length - 1].isIntersecting;
      this.#hold('offscreen', !visible);
      // Loaded once it first comes into view: a page of many loads only
      // those it shows.
      if (visible && this.#loading === null) {
        this.#load();
      }
    });
    // The canvas, not the element, which a page may lay out as no box of
    // its own (display: contents).
    this.#watchCanvas();
    document.addEventListener('visibilitychange', this.#visibility);
    this.#visibility();
    window.addEventListener('blur', this.#stopRepeating);
    this.#listenToKeys();
    this.#showControls();
  }

  disconnectedCallback() {
    this.#hold('detached', true);
    this.#seen?.disconnect();
    document.removeEventListener('visibilitychange', this.#visibility);
    window.removeEventListener('blur', this.#stopRepeating);
    this.#keysOn?.removeEventListener('keydown', this.#onKey);
    this.#keysOn = null;
    this.#stopRepeating();
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) {
      return;
    }
    if (FlightParameters.includes(name) || name === 'link') {
      // Another flight: the water starts anew, from its frame 0.
      if (this.#loading !== null) {
        this.#load();
      }
    } else if (name === 'controls') {
      this.#showControls();
    } else if (name === 'keyboard') {
      if (this.isConnected) {
        this.#listenToKeys();
      }
    } else if (name === 'speed' && this.#started) {
      this.#run.setSpeed(this.speed);
      this.#showState();
    }
  }

  // A promise for the next start, unless one is still waiting for it.
  #newReady() {
    if (this.#readyPending) {
      return;
    }
    this.#readyPending = true;
    this.#ready = new Promise((done) => {
      this.#becomeReady = () => {
        this.#readyPending = false;
        done();
      };
    });
  }

  #visibility = () => this.#hold('hidden', document.hidden);

  #watchCanvas() {
    if (this.#seen !== null && this.isConnected) {
      this.#seen.disconnect();
      this.#seen.observe(this.#currentCanvas());
    }
  }

  #hold(reason, on) {
    if (on) {
      this.#holds.add(reason);
    } else {
      this.#holds.delete(reason);
    }
    this.#run?.hold(reason, on);
  }

  // The canvas in the canvas slot, or in an element there (a page's box that
  // holds it), else its own.
  #currentCanvas() {
    const slot = this.shadowRoot.querySelector('slot[name="canvas"]');
    for (const element of slot.assignedElements()) {
      const canvas = element instanceof HTMLCanvasElement ? element : element.querySelector('canvas');
      if (canvas !== null) {
        return canvas;
      }
    }
    return this.#canvas;
  }

  // A new program instance for the flight the attributes give; a flight
  // before it is let go, and its canvas with it (a canvas keeps the one
  // WebGL context it was given).
  async #load() {
    const loading = {};
    this.#loading = loading;
    this.#started = false;
    this.#error = '';
    this.#lastFrame = null;
    this.#newReady();
    if (this.#run !== null) {
      this.#run.close();
      this.#run = null;
      const old = this.#currentCanvas();
      const fresh = old.cloneNode(false);
      old.replaceWith(fresh);
      if (old === this.#canvas) {
        this.#canvas = fresh;
      }
      this.#watchCanvas();
    }
    const canvas = this.#currentCanvas();
    let run;
    try {
      run = await Run.load(canvas, {
        onAbort: (message) => this.#fail(message, false),
        framesPerTick: window.tidewellTestHooks?.framesPerTick,
      });
    } catch (error) {
      if (this.#loading === loading) {
        this.#fail(`The WebAssembly program could not be loaded: ${error.message ?? error}`, false);
      }
      return;
    }
    if (this.#loading !== loading) {
      return;  // another flight was asked for meanwhile
    }
    this.#run = run;
    for (const reason of this.#holds) {
      run.hold(reason, true);
    }
    run.onUpdate = (before) => this.#updated(before);
    // Measured as a canvas that follows its box: a size= found in the link
    // makes it a sized one after the start.
    canvas.classList.remove('sized');
    const error = run.start(this.#linkText());
    if (error !== '') {
      this.#fail(error, true);
      return;
    }
    canvas.classList.toggle('sized', run.size !== null);
    run.setSpeed(this.speed);
    // Started paused, it is ready paused: no pause to tell of.
    if (run.state === 'running' && this.hasAttribute('paused')) {
      run.pause();
    }
    if (run.state === 'running' && matchMedia('(prefers-reduced-motion: reduce)').matches) {
      run.pause();
      this.#message = StillMessage;
    }
    this.#started = true;
    this.#showState();
    this.#becomeReady();
    this.#emit('ready', { frame: run.frame, state: run.state });
  }

  // The link the element starts from: its link attribute, a whole address
  // read as Tidewell's page reads its own, or else the fragment its flight
  // attributes make, which the same reader takes.
  #linkText() {
    const link = this.getAttribute('link');
    if (link !== null) {
      return link;
    }
    return flightFragment(Object.fromEntries(FlightParameters.map((name) => [name, this.getAttribute(name)])));
  }

  // invalid: the attributes cannot start the water (rather than the
  // program or the browser failing).
  #fail(message, invalid) {
    this.#error = message;
    this.#message = message;
    if (this.#run !== null && this.#run.state !== 'error') {
      this.#run.close();
      this.#run.state = 'error';
    }
    this.#started = false;
    this.#showState();
    this.#becomeReady();
    this.#emit('error', { message, invalid });
  }

  #emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // After every call into the program: the events of what changed, then
  // the controls.
  #updated(before) {
    const run = this.#run;
    const { state, frame } = run;
    if (state === 'error') {
      return;
    }
    const stopped = state === 'stopped' && before !== 'stopped';
    if (state !== before || stopped) {
      this.#message = state === 'paused' ? PausedMessage : run.program.message();
    }
    if (frame !== this.#lastFrame) {
      this.#lastFrame = frame;
      this.#emit('frame', { frame });
    }
    if (this.#started && state !== before) {
      if (state === 'running') {
        this.#emit('play', { frame });
      } else if (state === 'paused') {
        this.#emit('pause', { frame });
      } else if (state === 'stopped') {
        this.#emit('stop', { frame, reason: run.program.stopReason(), message: this.#message });
      }
    }
    if (state !== 'running') {
      this.#stopRepeating();
    }
    this.#showState();
  }

  // --- controls -------------------------------------------------------------

  // The controls the element works: its own, made for the controls
  // attribute, or those a page puts in it (slot="controls"), laid out and
  // styled by that page. Either way each is named by its data-control
  // (pause, play, step, seek, frame, time, goto, speed, restart, share,
  // save, status) and each camera move by its data-key.
  #showControls() {
    const { panel, builtIn } = this.#parts;
    const controls = this.controls;
    panel.hidden = controls === 'none';
    builtIn.replaceChildren(...(controls === 'none' ? [] : this.#makeControls(controls)));
    this.#adoptControls();
  }

  #makeControls(controls) {
    const made = [];
    if (controls === 'all') {
      made.push(html('div', { class: 'row', role: 'group', 'aria-label': 'Time' },
        button('Pause', 'Space', { 'data-control': 'pause' }),
        button('Play', 'Space', { 'data-control': 'play', hidden: true }),
        button('Step', '.', { 'data-control': 'step' }),
        html('label', { class: 'timeline' },
          html('span', {}, 'Frame ', html('output', { 'data-control': 'frame' }, '0'), ' ',
            html('span', { 'data-control': 'time' }, 't = 0.000')),
          html('input', { type: 'range', min: '0', max: '0', value: '0', step: '1', 'aria-label': 'Frame',
            'data-control': 'seek' })),
        html('select', { 'aria-label': 'Speed', 'data-control': 'speed' },
          ...SpeedFactors.map((factor) => html('option', { value: factor }, `${factor}×`)))));
    }
    made.push(html('div', { class: 'moves', role: 'group', 'aria-label': 'Camera moves' },
      ...Moves.map(([key, label]) => button(label, key, { 'data-key': key }))));
    if (controls === 'all') {
      made.push(html('div', { class: 'row' }, button('Restart', '', { 'data-control': 'restart' }),
        button('Copy link', '', { 'data-control': 'share' }), button('Save picture', '', { 'data-control': 'save' })),
      html('p', { class: 'status', role: 'status', 'data-control': 'status' }));
    }
    return made;
  }

  // Finds the controls in the slot (the page's) or in the element's own, and
  // gives each its work once.
  #adoptControls() {
    const slot = this.shadowRoot.querySelector('slot[name="controls"]');
    const assigned = slot.assignedElements();
    const roots = assigned.length > 0 ? assigned : [this.#parts.builtIn];
    const all = (selector) => roots.flatMap((root) => [...(root.matches(selector) ? [root] : []),
      ...root.querySelectorAll(selector)]);
    const parts = {};
    for (const control of all('[data-control]')) {
      parts[control.dataset.control] ??= control;
    }
    parts.moves = all('button[data-key]');
    this.#parts.buttons = parts;
    const once = (control, type, work) => {
      if (control && !this.#wired.has(control)) {
        this.#wired.add(control);
        control.addEventListener(type, work);
      }
    };
    once(parts.pause, 'click', () => this.pause());
    once(parts.play, 'click', () => this.play());
    once(parts.step, 'click', () => this.step());
    once(parts.restart, 'click', () => this.restart());
    once(parts.share, 'click', () => this.#copyLink());
    once(parts.save, 'click', () => this.#savePicture());
    once(parts.seek, 'input', () => this.seek(Number(parts.seek.value)));
    once(parts.speed, 'change', () => {
      this.speed = Number(parts.speed.value);
    });
    once(parts.goto, 'submit', (event) => {
      event.preventDefault();
      const frame = parts.goto.querySelector('input');
      if (frame && frame.value !== '') {
        this.seek(Number(frame.value));
      }
    });
    for (const move of parts.moves) {
      if (!this.#wired.has(move)) {
        this.#wired.add(move);
        this.#holdable(move, move.dataset.key.charCodeAt(0));
      }
    }
    this.#showState();
  }

  // The controls, the time line and the message follow the run's state.
  #showState() {
    const state = this.state;
    const message = this.#parts.message;
    message.hidden = state !== 'error';
    message.textContent = state === 'error' ? this.#message : '';
    const parts = this.#parts.buttons ?? { moves: [] };
    const live = state === 'running' || state === 'paused';
    for (const move of parts.moves) {
      move.disabled = !live;
    }
    // A stopped or paused water still has its picture, its flight and its
    // time line.
    const has = live || state === 'stopped';
    const goto = parts.goto ? [...parts.goto.querySelectorAll('input, button')] : [];
    for (const control of [parts.restart, parts.share, parts.save, parts.seek, parts.speed, ...goto]) {
      if (control) {
        control.disabled = !has;
      }
    }
    if (parts.step) {
      parts.step.disabled = state !== 'paused';
    }
    if (parts.pause && parts.play) {
      parts.pause.disabled = state !== 'running';
      parts.play.disabled = state !== 'paused';
      // The one of the two that is not shown hands the focus to the other.
      const focused = this.shadowRoot.activeElement ?? document.activeElement;
      parts.pause.hidden = state === 'paused';
      parts.play.hidden = state !== 'paused';
      if (focused === parts.pause && parts.pause.hidden) {
        parts.play.focus();
      } else if (focused === parts.play && parts.play.hidden) {
        parts.pause.focus();
      }
    }
    if (parts.speed) {
      parts.speed.value = String(this.speed);
    }
    if (parts.status) {
      parts.status.textContent = this.#message;
    }
    if (this.#started) {
      const frame = this.frame;
      if (parts.frame) {
        parts.frame.textContent = String(frame);
      }
      if (parts.time) {
        parts.time.textContent = `t = ${this.time.toFixed(3)}`;
      }
      if (parts.seek) {
        parts.seek.max = String(Math.max(frame, this.#run.program.timelineEnd()));
        parts.seek.value = String(frame);
        parts.seek.setAttribute('aria-valuetext', `frame ${frame}`);
      }
    }
  }

  async #copyLink() {
    const link = this.shareLink();
    const status = this.#parts.buttons.status;
    let said;
    try {
      await navigator.clipboard.writeText(link);
      said = 'Link copied.';
    } catch {
      said = `The link: ${link}`;
    }
    if (status) {
      status.textContent = said;
    }
  }

  async #savePicture() {
    const frame = this.frame;
    const blob = await this.picture();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `tidewell-frame-${frame}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  // A pointer presses on the way down and repeats while held; a click from
  // the keyboard (Enter or Space on the focused button; detail 0) presses
  // once. The click a pointer makes afterwards has been pressed already.
  #holdable(move, code) {
    move.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) {
        return;
      }
      this.#stopRepeating();
      const again = (delay) => {
        this.#repeating.timer = setTimeout(() => {
          this.#run?.press(code);
          if (this.#repeating !== null) {
            again(RepeatEvery);
          }
        }, delay);
      };
      this.#repeating = { move, pointer: event.pointerId, timer: 0 };
      this.#run?.press(code);
      if (this.#repeating !== null) {
        again(RepeatDelay);
      }
    });
    for (const end of ['pointerup', 'pointercancel', 'pointerleave']) {
      move.addEventListener(end, (event) => {
        if (this.#repeating?.move === move && this.#repeating.pointer === event.pointerId) {
          this.#stopRepeating();
        }
      });
    }
    move.addEventListener('click', (event) => {
      if (event.detail === 0) {
        this.#run?.press(code);
      }
    });
    // A long press on a touch screen is a held button, not a menu.
    move.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  #stopRepeating = () => {
    if (this.#repeating !== null) {
      clearTimeout(this.#repeating.timer);
      this.#repeating = null;
    }
  };

  // --- keys and touches -----------------------------------------------------

  // keyboard="focus" (the default): keys reach the water while the element
  // has the focus; "page": wherever the page has it, but in fields; "none":
  // never.
  #listenToKeys() {
    this.#keysOn?.removeEventListener('keydown', this.#onKey);
    this.#keysOn = { focus: this, page: document, none: null }[this.keyboard];
    this.#keysOn?.addEventListener('keydown', this.#onKey);
  }

  #onKey = (event) => {
    // The element the key came to, inside the shadow root or out.
    const target = event.composedPath()[0];
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
      target instanceof HTMLTextAreaElement || target?.isContentEditable) {
      return;
    }
    // A focused button keeps Enter and Space for itself.
    if (target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) {
      return;
    }
    if (this.#run === null || event.ctrlKey || event.metaKey || event.altKey) {
      return;
    }
    // Space and . are for time; they never reach the water.
    if (event.key === ' ' || event.key === '.') {
      event.preventDefault();
      if (event.key === '.') {
        this.step();
      } else if (this.state === 'paused') {
        this.play();
      } else {
        this.pause();
      }
      return;
    }
    const code = keyCode(event);
    if (code !== null) {
      event.preventDefault();
      this.#run.press(code);
    }
  };

  // A touch of the water drops a ripple where it lands; a drag drops along
  // its path, one drop a frame at most. A touch beside the water does
  // nothing. Paused, the drop waits for the next frame.
  #watchPointer() {
    const drop = (event) => {
      const frame = this.frame;
      if (this.#run === null || this.#dragging?.frame === frame) {
        return;
      }
      if (this.#run.dropAt(event.clientX, event.clientY) && this.#dragging !== null) {
        this.#dragging.frame = frame;
      }
    };
    const onCanvas = (event) => event.composedPath()[0] === this.#currentCanvas();
    this.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || !onCanvas(event)) {
        return;
      }
      this.#dragging = { pointer: event.pointerId, frame: null };
      this.#currentCanvas().setPointerCapture?.(event.pointerId);
      drop(event);
    });
    this.addEventListener('pointermove', (event) => {
      if (this.#dragging?.pointer === event.pointerId) {
        drop(event);
      }
    });
    for (const end of ['pointerup', 'pointercancel']) {
      this.addEventListener(end, (event) => {
        if (this.#dragging?.pointer === event.pointerId) {
          this.#dragging = null;
        }
      });
    }
  }
}

if (!customElements.get('tidewell-water')) {
  customElements.define('tidewell-water', TidewellWater);
}
