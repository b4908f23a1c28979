// <tidewell-water>: the water on any page. Each element is a run of the
// program of its own (./run.js) on a canvas of its own, filling the
// element's box, sharp on the screen it is on; its attributes are a link's
// parameters and its manners, its methods and events those of Tidewell's
// page. It waits while it is out of view or its page is hidden, and does not
// set the water going by itself where the screen asks for reduced motion.
// Its look is ./style.js, its controls ./controls.js; the run's state is
// the run's, which the element reads and keeps no copy of.
import { Controls, download, html } from './controls.js';
import { Run, Voice, keyCode, linkParameters, speedFraction } from './run.js';
import { Style } from './style.js';

export { download };

const Controlled = ['none', 'flight', 'all'];
const Keyboards = ['focus', 'page', 'none'];

// The attributes a property mirrors; a page may set the properties before
// the element's class is defined, on the element as it then is.
const Properties = [...linkParameters, 'link', 'controls', 'speed', 'keyboard', 'base', 'paused'];

export class TidewellWater extends HTMLElement {
  static get observedAttributes() {
    return Properties;
  }

  #run = new Run((before) => this.#updated(before));
  #asked = false;
  #canvas = null;
  #parts = null;
  #controls = null;
  #dragging = null;
  #keysOn = null;
  #seen = null;
  #ready;
  #readyPending = false;
  #becomeReady;
  // Those waiting for the seek under way to land or be given up.
  #seekWaits = [];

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
    const slot = html('slot', { name: 'controls' }, builtIn);
    const panel = html('div', { class: 'panel', part: 'panel', hidden: true }, slot);
    // What it ignored in its attributes, shown where it has controls.
    const notes = html('ul', { class: 'notes', part: 'notes', 'aria-label': 'Notes', hidden: true });
    this.#parts = { message, panel, notes };
    this.#controls = new Controls(shadow, slot, builtIn, {
      pause: () => this.pause(),
      play: () => this.play(),
      step: () => this.step(),
      restart: () => this.restart(),
      share: () => this.#copyLink(),
      save: () => this.#savePicture(),
      seek: (frame) => this.seek(frame),
      speed: (factor) => {
        this.speed = factor;
      },
      press: (code) => this.#press(code),
    });
    shadow.append(html('style', {}, Style), html('div', { class: 'frame', part: 'frame' },
      html('div', { class: 'water', part: 'water' }, html('slot', { name: 'canvas' }, this.#canvas), notes, message),
      panel));
    slot.addEventListener('slotchange', () => {
      this.#controls.adopt();
      this.#showState();
      this.#speak();
    });
    shadow.querySelector('slot[name="canvas"]').addEventListener('slotchange', () => this.#watchCanvas());
    this.#watchPointer();
    this.#takeUpEarlyProperties();
  }

  // A property set on the element before its class was defined is the
  // element's own and hides the accessor: taken up here and set again
  // through it, in the order of Properties.
  #takeUpEarlyProperties() {
    for (const name of Properties) {
      if (Object.hasOwn(this, name)) {
        const value = this[name];
        delete this[name];
        try {
          this[name] = value;
        } catch (error) {
          // As the same value set later would be: told, and the others
          // still taken up.
          reportError(error);
        }
      }
    }
  }

  // --- the element's properties: its attributes, and its run's status ----

  get controls() {
    const value = this.getAttribute('controls');
    return Controlled.includes(value) ? value : 'none';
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

  // Whether the water is paused; before it has started, whether it starts
  // paused (the paused attribute). Set, it pauses or plays.
  get paused() {
    return this.#run.started ? this.state === 'paused' : this.hasAttribute('paused');
  }

  set paused(value) {
    this.toggleAttribute('paused', Boolean(value));
  }

  // The run's speed; before a start, the one the attribute will give it.
  get speed() {
    return this.#run.status.speed ?? this.#askedSpeed();
  }

  set speed(value) {
    speedFraction(Number(value));
    this.setAttribute('speed', String(value));
  }

  // The look the water is shown in, plain or pool; before a start, the one
  // the attribute will give it.
  get look() {
    return this.#run.status.look ?? (this.getAttribute('look') === 'pool' ? 'pool' : 'plain');
  }

  set look(value) {
    this.setAttribute('look', value);
  }

  get state() {
    return this.#run.state;
  }

  get frame() {
    return this.#run.frame;
  }

  // Whether a seek is under way: the frame counter moves towards it, and
  // the water waits.
  get seeking() {
    return this.#run.seeking;
  }

  // The simulation time of the frame shown.
  get time() {
    return this.#run.status.time;
  }

  // The line that says what the water is doing: why it stopped, why it
  // cannot start, that it is paused or how far a seek has got; empty while
  // it runs.
  get message() {
    return this.#run.status.message;
  }

  // What the element says of its link without refusing it (parameters it
  // ignored, keys that do nothing), one note a line; empty for none.
  get notes() {
    return this.#run.status.notes.join('\n');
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
    return this.#run.checksum();
  }

  viewState() {
    return this.#run.viewState();
  }

  // The flight so far as the attribute values (and link parameters) that
  // replay it: frames, size, keys, drops; null where there is none.
  flight() {
    return this.#run.share()?.flight ?? null;
  }

  // The link that replays the flight so far on the Tidewell page at base
  // (the base attribute by default); with none, the fragment alone: the
  // page the element is on is not Tidewell's.
  shareLink(base = this.base) {
    const share = this.#run.share();
    if (share === null) {
      return '';
    }
    if (base === null || base === undefined) {
      return share.fragment;
    }
    const url = new URL(base, window.location.href);
    return url.origin + url.pathname + share.fragment;
  }

  // That link, put on the clipboard where the browser lets a page do so.
  async copyLink(base = this.base) {
    const link = this.shareLink(base);
    try {
      await navigator.clipboard.writeText(link);
      return { link, copied: true };
    } catch {
      return { link, copied: false };
    }
  }

  play() {
    this.#run.play();
  }

  pause() {
    this.#run.pause();
  }

  step() {
    this.#run.step();
  }

  // Goes to frame `frame`, in slices that leave the page free; resolves
  // with the frame shown once it lands, once Pause or Esc has held it at
  // the frame reached, or once a seek that took its place lands.
  async seek(frame) {
    const target = Number(frame);
    if (this.#run.started && Number.isFinite(target)) {
      const landed = new Promise((done) => this.#seekWaits.push(done));
      this.#emit('seeking', { frame: Math.max(0, Math.floor(target)) });
      this.#run.seek(target);
      await landed;
    }
    return this.frame;
  }

  restart() {
    this.#run.restart();
  }

  // Handles each character of keys as if pressed (the desktop's keys; other
  // characters do nothing), as a scripted path instead of a hand.
  press(keys) {
    for (const key of String(keys)) {
      const code = key.charCodeAt(0);
      if (code < 256) {
        this.#press(code);
      }
    }
  }

  // The frame shown, as a PNG.
  async picture() {
    await this.#run.pictureReady();
    return new Promise((done, fail) => {
      this.#currentCanvas().toBlob((blob) => (blob ? done(blob) : fail(new Error('no picture to take'))), 'image/png');
    });
  }

  // For a recording: every frame drawn, and wait() waited for.
  drawEveryFrame(wait) {
    this.#run.drawEveryFrame(wait);
  }

  // --- its life on the page -------------------------------------------------

  connectedCallback() {
    this.#run.hold('detached', false);
    this.#seen ??= new IntersectionObserver((entries) => {
      const visible = entries[entries.length - 1].isIntersecting;
      this.#run.hold('offscreen', !visible);
      // Loaded once it first comes into view: a page of many loads only
      // those it shows.
      if (visible && !this.#asked) {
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
    this.#run.hold('detached', true);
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
    if (name === 'look' && this.#run.started) {
      // The same flight in another look: it goes on where it is.
      this.#run.setLook(after ?? 'plain');
    } else if (linkParameters.includes(name) || name === 'link') {
      // Another flight: the water starts anew, from its frame 0.
      if (this.#asked) {
        this.#load();
      }
    } else if (name === 'controls') {
      this.#showControls();
    } else if (name === 'keyboard') {
      if (this.isConnected) {
        this.#listenToKeys();
      }
      this.#speak();
    } else if (name === 'speed') {
      this.#run.setSpeed(this.#askedSpeed());
    } else if (name === 'paused') {
      if (after === null) {
        this.play();
      } else {
        this.pause();
      }
    }
  }

  // The speed attribute's, 1 for none or one the element does not have.
  #askedSpeed() {
    const value = Number(this.getAttribute('speed') ?? 1);
    try {
      speedFraction(value);
      return value;
    } catch {
      return 1;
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

  #visibility = () => this.#run.hold('hidden', document.hidden);

  #stopRepeating = () => this.#controls.stopRepeating();

  #watchCanvas() {
    if (this.#seen !== null && this.isConnected) {
      this.#seen.disconnect();
      this.#seen.observe(this.#currentCanvas());
    }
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
    this.#asked = true;
    this.#newReady();
    if (this.#run.used) {
      const old = this.#currentCanvas();
      const fresh = old.cloneNode(false);
      old.replaceWith(fresh);
      if (old === this.#canvas) {
        this.#canvas = fresh;
      }
      this.#watchCanvas();
    }
    const canvas = this.#currentCanvas();
    // Measured as a canvas that follows its box: a size= found in the link
    // makes it a sized one after the start.
    canvas.classList.remove('sized');
    const run = this.#run;
    if (!(await run.load(canvas, window.tidewellTestHooks))) {
      return;  // it failed, which its status tells, or another flight was asked for meanwhile
    }
    // The link attribute, a whole address read as Tidewell's page reads its
    // own, or else the flight's attributes, which the same reader takes.
    // Started paused, or still for reduced motion, it is ready paused: no
    // pause to tell of.
    const still = matchMedia('(prefers-reduced-motion: reduce)').matches ? 'still' : false;
    run.start({
      link: this.getAttribute('link'),
      parameters: Object.fromEntries(linkParameters.map((name) => [name, this.getAttribute(name)])),
      speed: this.#askedSpeed(),
      paused: this.hasAttribute('paused') || still,
    });
    if (!run.started) {
      return;  // the error its status tells
    }
    canvas.classList.toggle('sized', run.status.size !== '');
    this.#speak();
    this.#showNotes();
    this.#becomeReady();
    this.#emit('ready', { frame: run.frame, state: run.state });
    for (const note of run.status.notes) {
      this.#emit('note', { note });
    }
  }

  // Tells the program who reads its messages (it knows whether they came
  // from a link or from attributes): a link that is this page's own address,
  // which a reload starts again, keys that reach the water, and the
  // controls shown.
  #speak() {
    if (!this.#run.started) {
      return;
    }
    const link = this.getAttribute('link');
    const shown = this.#controls.shown;
    const bits = [
      [link !== null && link === window.location.href, Voice.Reload],
      [this.keyboard !== 'none', Voice.Keys],
      [shown.time, Voice.TimeButtons],
      [shown.moves, Voice.MoveButtons],
      [shown.restart, Voice.RestartButton],
    ];
    this.#run.speakTo(bits.reduce((voice, [on, bit]) => (on ? voice | bit : voice), 0));
  }

  // A seek has landed, or has been given up, or the run it ran in has gone.
  #seekEnded() {
    if (this.#seekWaits.length > 0 && !this.#run.seeking) {
      const waits = this.#seekWaits;
      this.#seekWaits = [];
      if (this.#run.started) {
        this.#emit('seeked', { frame: this.frame });
      }
      for (const done of waits) {
        done();
      }
    }
  }

  #emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // After every new status of the run: the events of what changed, then
  // the controls.
  #updated(before) {
    const { state, frame, reason, message, invalid } = this.#run.status;
    if (state === 'error' && before.state !== 'error') {
      this.#seekEnded();
      this.#stopRepeating();
      this.#showState();
      this.#becomeReady();
      this.#emit('error', { message, invalid });
      return;
    }
    // A start shows its first frame; the state it starts in is told by
    // ready, not as a change.
    if (state !== 'loading' && state !== 'error') {
      if (before.state === 'loading' || frame !== before.frame) {
        this.#emit('frame', { frame });
      }
      if (before.state !== 'loading' && this.#run.status.look !== before.look) {
        this.#emit('look', { frame, look: this.#run.status.look });
      }
      if (state === 'contextlost' || before.state === 'contextlost') {
        // The water waits on its frame, or goes on as it was.
        if (state !== before.state) {
          this.#emit(state === 'contextlost' ? 'contextlost' : 'contextrestored', { frame });
        }
      } else if (before.state !== 'loading' && state !== before.state) {
        if (state === 'running') {
          this.#emit('play', { frame });
        } else if (state === 'paused') {
          this.#emit('pause', { frame });
        } else if (state === 'stopped') {
          this.#emit('stop', { frame, reason, message });
        }
      }
    }
    if (state !== 'running') {
      this.#stopRepeating();
    }
    this.#seekEnded();
    this.#showState();
  }

  // --- controls -------------------------------------------------------------

  // The element's own controls, made for the controls attribute, or those a
  // page puts in it (slot="controls"), laid out and styled by that page.
  #showControls() {
    const controls = this.controls;
    this.#parts.panel.hidden = controls === 'none';
    this.#controls.make(controls);
    this.#controls.adopt();
    this.#showNotes();
    this.#showState();
    this.#speak();
  }

  // Its notes, over the water where it has controls.
  #showNotes() {
    const { notes } = this.#parts;
    const lines = this.#run.status.notes;
    // As sentences, but for a parameter's name, which a link spells.
    notes.replaceChildren(...lines.map((line) => html('li', {}, /^\w+=/.test(line) ? line
      : line[0].toUpperCase() + line.slice(1))));
    notes.hidden = lines.length === 0 || this.controls === 'none';
  }

  // The controls, the time line and the message follow the run's status.
  #showState() {
    const status = this.#run.status;
    const message = this.#parts.message;
    const says = status.state === 'error' || status.state === 'contextlost';
    message.hidden = !says;
    message.textContent = says ? status.message : '';
    this.#controls.show(status, this.speed);
  }

  async #copyLink() {
    const { link, copied } = await this.copyLink();
    // Without a base there is no page to link to: the flight's fragment,
    // for a Tidewell page's address or tidewell-capture --link.
    const what = this.base === null ? `The flight, for the end of a Tidewell page's address: ${link}` : null;
    this.#controls.say(what === null ? (copied ? 'Link copied.' : `The link: ${link}`) : `${copied ? 'Copied. ' : ''}${what}`);
  }

  async #savePicture() {
    const frame = this.frame;
    download(await this.picture(), `tidewell-frame-${frame}.png`);
  }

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
    if (!this.#run.used || event.ctrlKey || event.metaKey || event.altKey) {
      return;
    }
    // Space and . are for time; they never reach the water.
    if (event.key === ' ' || event.key === '.') {
      event.preventDefault();
      if (event.key === '.') {
        this.step();
      } else if (this.state === 'paused' && !this.seeking) {
        this.play();
      } else {
        this.pause();
      }
      return;
    }
    // Esc gives a seek under way up, as Pause does, rather than stop the
    // water there.
    if (event.key === 'Escape' && this.seeking) {
      event.preventDefault();
      this.pause();
      return;
    }
    const code = keyCode(event);
    if (code !== null) {
      event.preventDefault();
      this.#press(code);
    }
  };

  // Every key the water takes goes into the flight, paused too, where no
  // frame tells of it: the key event does.
  #press(code) {
    const frame = this.frame;
    if (this.#run.press(code)) {
      this.#emit('key', { frame });
    }
  }

  // A touch of the water drops a ripple where it lands; a drag drops along
  // its path, one drop a frame at most. A touch beside the water does
  // nothing. Paused, the drop waits for the next frame.
  #watchPointer() {
    const drop = (event) => {
      const frame = this.frame;
      if (!this.#run.used || this.#dragging?.frame === frame) {
        return;
      }
      if (!this.#run.dropAt(event.clientX, event.clientY)) {
        return;
      }
      if (this.#dragging !== null) {
        this.#dragging.frame = frame;
      }
      this.#emit('ripple', { frame });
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

// The link's parameters, the whole link and base (the Tidewell page that a
// share link opens on; none: a share link is its fragment alone), as their
// attributes' text; null removes one.
// Those the class gives an accessor of its own (look: the run's) keep it.
for (const name of [...linkParameters, 'link', 'base'].filter((name) => !Object.hasOwn(TidewellWater.prototype, name))) {
  Object.defineProperty(TidewellWater.prototype, name, {
    get() {
      return this.getAttribute(name);
    },
    set(value) {
      if (value === null || value === undefined) {
        this.removeAttribute(name);
      } else {
        this.setAttribute(name, String(value));
      }
    },
    configurable: true,
  });
}

if (!customElements.get('tidewell-water')) {
  customElements.define('tidewell-water', TidewellWater);
}
