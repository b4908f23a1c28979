// The controls <tidewell-water> works: its own, made for its controls
// attribute, or those a page puts in it (slot="controls"), laid out and
// styled by that page. Either way each is named by its data-control (pause,
// play, step, seek, frame, time, goto, speed, restart, share, save, status)
// and each camera move by its data-key; a held move repeats. They show what
// the element's run says, and keep nothing of it.
import { SpeedFactors } from './run.js';

// A held button presses its key again after RepeatDelay ms, then every
// RepeatEvery ms until it is let go, as a held key repeats on a keyboard.
const RepeatDelay = 400;
const RepeatEvery = 50;

// The ten camera moves, as the page's buttons name them.
const Moves = [
  ['a', 'Turn left'], ['w', 'Forward'], ['d', 'Turn right'], ['x', 'Tilt up'], ['y', 'Tilt down'],
  ['c', 'Step left'], ['s', 'Backward'], ['v', 'Step right'], ['r', 'Rise'], ['f', 'Sink'],
];

export function html(tag, attributes = {}, ...children) {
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

// Saves blob as a file called name, through the browser's download.
export function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// The controls of one element: made into builtIn (in its shadow root) or
// found in the slot, each given its work once. The actions are the
// element's: pause, play, step, restart, share, save, seek(frame),
// speed(factor) and press(code).
export class Controls {
  #root;
  #slot;
  #builtIn;
  #actions;
  #parts = { moves: [] };
  #wired = new WeakSet();
  #repeating = null;

  constructor(root, slot, builtIn, actions) {
    this.#root = root;
    this.#slot = slot;
    this.#builtIn = builtIn;
    this.#actions = actions;
  }

  // The element's own controls for its controls attribute (none, flight or
  // all), in place of those before.
  make(controls) {
    this.#builtIn.replaceChildren(...(controls === 'none' ? [] : made(controls)));
  }

  // Which of the controls the element's messages may name: Pause, Play or
  // Step; the camera's moves; Restart.
  get shown() {
    const parts = this.#parts;
    return { time: Boolean(parts.pause || parts.play || parts.step), moves: parts.moves.length > 0,
      restart: Boolean(parts.restart) };
  }

  // Finds the controls in the slot (the page's) or in the element's own,
  // and gives each its work once.
  adopt() {
    const assigned = this.#slot.assignedElements();
    const roots = assigned.length > 0 ? assigned : [this.#builtIn];
    const all = (selector) => roots.flatMap((root) => [...(root.matches(selector) ? [root] : []),
      ...root.querySelectorAll(selector)]);
    const parts = {};
    for (const control of all('[data-control]')) {
      parts[control.dataset.control] ??= control;
    }
    parts.moves = all('button[data-key]');
    this.#parts = parts;
    const actions = this.#actions;
    const once = (control, type, work) => {
      if (control && !this.#wired.has(control)) {
        this.#wired.add(control);
        control.addEventListener(type, work);
      }
    };
    once(parts.pause, 'click', () => actions.pause());
    once(parts.play, 'click', () => actions.play());
    once(parts.step, 'click', () => actions.step());
    once(parts.restart, 'click', () => actions.restart());
    once(parts.share, 'click', () => actions.share());
    once(parts.save, 'click', () => actions.save());
    once(parts.seek, 'input', () => actions.seek(Number(parts.seek.value)));
    once(parts.speed, 'change', () => actions.speed(Number(parts.speed.value)));
    once(parts.goto, 'submit', (event) => {
      event.preventDefault();
      const frame = parts.goto.querySelector('input');
      if (frame && frame.value !== '') {
        actions.seek(Number(frame.value));
      }
    });
    for (const move of parts.moves) {
      if (!this.#wired.has(move)) {
        this.#wired.add(move);
        this.#holdable(move, move.dataset.key.charCodeAt(0));
      }
    }
  }

  // The controls, the time line and the status line as the run's status
  // and the element's speed give them.
  show({ state, frame, time, end, message, seek }, speed) {
    const parts = this.#parts;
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
      // A seek under way, from a paused water too, is held by Pause.
      const pausable = state === 'running' || seek >= 0;
      parts.pause.disabled = !pausable;
      parts.play.disabled = pausable || state !== 'paused';
      // The one of the two that is not shown hands the focus to the other.
      const focused = this.#root.activeElement ?? document.activeElement;
      parts.pause.hidden = !pausable && state === 'paused';
      parts.play.hidden = !parts.pause.hidden;
      if (focused === parts.pause && parts.pause.hidden) {
        parts.play.focus();
      } else if (focused === parts.play && parts.play.hidden) {
        parts.pause.focus();
      }
    }
    if (parts.speed) {
      parts.speed.value = String(speed);
    }
    this.say(message);
    if (has) {
      if (parts.frame) {
        parts.frame.textContent = String(frame);
      }
      if (parts.time) {
        parts.time.textContent = `t = ${time.toFixed(3)}`;
      }
      if (parts.seek) {
        parts.seek.max = String(Math.max(frame, end));
        parts.seek.value = String(frame);
        parts.seek.setAttribute('aria-valuetext', `frame ${frame}`);
      }
    }
  }

  // One line in the status control, if there is one, until the next show.
  say(text) {
    if (this.#parts.status) {
      this.#parts.status.textContent = text;
    }
  }

  // A pointer presses on the way down and repeats while held; a click from
  // the keyboard (Enter or Space on the focused button; detail 0) presses
  // once. The click a pointer makes afterwards has been pressed already.
  #holdable(move, code) {
    const press = () => this.#actions.press(code);
    move.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) {
        return;
      }
      this.stopRepeating();
      const again = (delay) => {
        this.#repeating.timer = setTimeout(() => {
          press();
          if (this.#repeating !== null) {
            again(RepeatEvery);
          }
        }, delay);
      };
      this.#repeating = { move, pointer: event.pointerId, timer: 0 };
      press();
      if (this.#repeating !== null) {
        again(RepeatDelay);
      }
    });
    for (const end of ['pointerup', 'pointercancel', 'pointerleave']) {
      move.addEventListener(end, (event) => {
        if (this.#repeating?.move === move && this.#repeating.pointer === event.pointerId) {
          this.stopRepeating();
        }
      });
    }
    move.addEventListener('click', (event) => {
      if (event.detail === 0) {
        press();
      }
    });
    // A long press on a touch screen is a held button, not a menu.
    move.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  stopRepeating() {
    if (this.#repeating !== null) {
      clearTimeout(this.#repeating.timer);
      this.#repeating = null;
    }
  }
}

function made(controls) {
  const made = [];
  if (controls === 'all') {
    // The message first, where a small box that scrolls its controls
    // still shows it.
    made.push(html('p', { class: 'status', role: 'status', 'data-control': 'status' }));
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
      button('Copy link', '', { 'data-control': 'share' }), button('Save picture', '', { 'data-control': 'save' })));
  }
  return made;
}
