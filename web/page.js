// The page's glue: starts the WebAssembly program with the link's
// parameters, gives it one animation frame per step, and hands it the keys
// and the buttons. Everything the water, the camera and the keys do happens
// in the program itself, which also keeps the keys of the flight for its
// link.
import { Recording, canRecord } from './recorder.js';
import createTidewell from './tidewell.js';

const canvas = document.getElementById('tidewell');
const status = document.getElementById('status');
const moves = [...document.querySelectorAll('button[data-key]')];
const save = document.getElementById('save');
const share = document.getElementById('share');
const restart = document.getElementById('restart');
const record = document.getElementById('record');
// Play is on the page only while the water is paused: none of the
// controls that scripts and tests list is there otherwise.
const play = document.createElement('button');
play.type = 'button';
play.id = 'play';
play.textContent = 'Play';
const shared = document.querySelector('.shared');
const linkField = document.getElementById('link');
const copied = document.getElementById('copied');
const States = ['running', 'stopped', 'error'];

// Key names that GLUT delivers as character codes; other named keys
// (arrows, function keys, Tab) are not characters and never reach it.
const NamedKeys = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127 };

// A held button presses its key again after RepeatDelay ms, then every
// RepeatEvery ms until it is let go, as a held key repeats on a keyboard.
const RepeatDelay = 400;
const RepeatEvery = 50;

let program = null;
let pending = 0;
// The link's size=, which a shared link keeps; null: the drawing buffer
// follows the canvas.
let linkSize = null;
// Whether this browser can record a video, and the recording under way.
let recordable = false;
let recording = null;
// The message of the water's state, which a note on a recording follows.
let stateMessage = '';

// Record (or Stop) works while the water runs, in a browser that can record.
function enableRecord() {
  record.disabled = !recordable || document.body.dataset.state !== 'running';
}

function note(text) {
  status.textContent = [stateMessage, text].filter((part) => part !== '').join(' ');
}

// paused: a screen that asks for reduced motion gets the still surface of
// frame 0 and a Play button, rather than waves that start by themselves.
function show(state, message) {
  document.body.dataset.state = state;
  stateMessage = message;
  status.textContent = message;
  for (const button of moves) {
    button.disabled = state !== 'running';
  }
  // A stopped or paused water still has its picture and its flight.
  for (const button of [save, share]) {
    button.disabled = state !== 'running' && state !== 'stopped' && state !== 'paused';
  }
  restart.disabled = state !== 'running' && state !== 'stopped';
  enableRecord();
  if (state === 'paused') {
    status.after(play);
  } else {
    play.remove();
  }
  if (state !== 'running') {
    stopRepeating();
    // The frames up to a stop are the whole recording.
    endRecording();
  }
}

function update(code) {
  const frame = program.frameNumber();
  document.body.dataset.frame = String(frame);
  recordFrame(frame);
  const state = States[code];
  if (state !== document.body.dataset.state) {
    show(state, state === 'running' ? '' : program.message());
  }
}

// One step per animation frame. A hidden page gets no animation frames,
// and a frame that comes in while it is hidden steps nothing, so the water
// pauses there and goes on from the same frame when the page shows again.
// While recording, a step waits for the encoder when it has frames enough
// in hand.
let waitingForEncoder = false;

function schedule() {
  if (pending !== 0 || waitingForEncoder || document.body.dataset.state !== 'running' || document.hidden) {
    return;
  }
  if (recording?.busy()) {
    waitingForEncoder = true;
    recording.ready().then(() => {
      waitingForEncoder = false;
      schedule();
    });
    return;
  }
  pending = requestAnimationFrame(tick);
}

// Tests that look only at the water and the camera may set, before the page
// loads, window.tidewellTestHooks = { framesPerTick: N }: each animation
// frame then runs N frames of the same loop and draws only the last. No
// link can ask for it.
const framesPerTick = Math.max(1, Math.floor(Number(window.tidewellTestHooks?.framesPerTick) || 1));

function tick() {
  pending = 0;
  if (document.hidden) {
    return;
  }
  // A recording has every frame drawn.
  update(framesPerTick === 1 || recording !== null ? program.frame() : program.framesDrawingLast(framesPerTick));
  schedule();
}

function press(code) {
  // Held still, the camera waits for Play too.
  if (program !== null && document.body.dataset.state !== 'paused') {
    update(program.key(code));
  }
}

function keyCode(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) {
    return null;  // the browser's own shortcuts
  }
  if (event.key in NamedKeys) {
    return NamedKeys[event.key];
  }
  const code = event.key.length === 1 ? event.key.charCodeAt(0) : 256;
  return code < 256 ? code : null;
}

// The keys fly the camera wherever the page has the focus, but in the
// link's field, where they select and copy.
document.addEventListener('keydown', (event) => {
  if (event.target === linkField) {
    return;
  }
  // A focused button keeps Enter and Space for itself.
  if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) {
    return;
  }
  const code = keyCode(event);
  if (code !== null) {
    event.preventDefault();
    press(code);
  }
});

let repeating = null;

function stopRepeating() {
  if (repeating !== null) {
    clearTimeout(repeating.timer);
    repeating = null;
  }
}

function holdButton(button, event) {
  stopRepeating();
  const code = button.dataset.key.charCodeAt(0);
  const again = (delay) => {
    repeating.timer = setTimeout(() => {
      press(code);
      if (repeating !== null) {
        again(RepeatEvery);
      }
    }, delay);
  };
  repeating = { button, pointer: event.pointerId, timer: 0 };
  press(code);
  if (repeating !== null) {
    again(RepeatDelay);
  }
}

for (const button of moves) {
  // A pointer presses on the way down and repeats while held; a click from
  // the keyboard (Enter or Space on the focused button; detail 0) presses
  // once. The click a pointer makes afterwards has been pressed already.
  button.addEventListener('pointerdown', (event) => {
    if (event.button === 0) {
      holdButton(button, event);
    }
  });
  for (const end of ['pointerup', 'pointercancel', 'pointerleave']) {
    button.addEventListener(end, (event) => {
      if (repeating?.button === button && repeating.pointer === event.pointerId) {
        stopRepeating();
      }
    });
  }
  button.addEventListener('click', (event) => {
    if (event.detail === 0) {
      press(button.dataset.key.charCodeAt(0));
    }
  });
  // A long press on a touch screen is a held button, not a menu.
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}
window.addEventListener('blur', stopRepeating);

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

save.addEventListener('click', () => {
  const frame = document.body.dataset.frame;
  canvas.toBlob((blob) => download(blob, `tidewell-frame-${frame}.png`), 'image/png');
});

// The frame just drawn, into the recording; a canvas that has changed size
// (a resize, a phone turned) ends it, as a video keeps one size.
function recordFrame(frame) {
  if (recording === null || (recording.last !== null && frame <= recording.last)) {
    return;
  }
  if (recording.failure !== null) {
    endRecording();
  } else if (!recording.fits()) {
    endRecording(`The recording stopped at frame ${recording.last ?? frame}: the water's size changed.`);
  } else {
    recording.add(frame);
  }
}

// Ends the recording under way, if any, and downloads its file once the
// encoder is done; why, if given, says why it ended.
function endRecording(why = '') {
  if (recording === null) {
    return;
  }
  const ending = recording;
  recording = null;
  record.textContent = 'Record';
  record.classList.remove('recording');
  enableRecord();
  ending.finish().then((file) => {
    if (file === null) {
      note(why || 'Nothing was recorded: no frame was drawn.');
      return;
    }
    download(file.blob, file.name);
    note(`${why ? `${why} ` : ''}Saved ${file.name} (${file.frames} frames).`);
  }, (error) => {
    note(`The recording failed: ${error.message ?? error}`);
  });
}

// A recording lives in the page until it ends: leaving asks first.
window.addEventListener('beforeunload', (event) => {
  if (recording !== null) {
    event.preventDefault();
  }
});

record.addEventListener('click', async () => {
  if (recording !== null) {
    endRecording();
    return;
  }
  record.disabled = true;
  try {
    recording = await Recording.start(canvas);
    record.textContent = 'Stop';
    record.classList.add('recording');
    note('Recording: Stop saves the video.');
  } catch (error) {
    note(`Cannot record: ${error.message ?? error}.`);
  }
  enableRecord();
  if (recording !== null && document.body.dataset.state !== 'running') {
    endRecording();
  }
});

// The link that replays this flight up to the last frame drawn: its
// frames=, the keys it handled, and the size= of the link it came from.
function shareLink() {
  const query = [];
  const frames = program.shareFrames();
  if (frames > 0) {
    query.push(`frames=${frames}`);
  }
  if (linkSize !== null) {
    query.push(`size=${encodeURIComponent(linkSize)}`);
  }
  const keys = program.shareKeys();
  if (keys !== '') {
    query.push(`keys=${encodeURIComponent(keys)}`);
  }
  const url = new URL(window.location.href);
  return url.origin + url.pathname + (query.length > 0 ? `?${query.join('&')}` : '');
}

share.addEventListener('click', async () => {
  const link = shareLink();
  linkField.value = link;
  shared.hidden = false;
  copied.textContent = '';
  try {
    await navigator.clipboard.writeText(link);
    copied.textContent = 'Copied.';
  } catch {
    // No clipboard here (an insecure page, or refused): the link is in the
    // field, selected for copying by hand.
    copied.textContent = 'Copy it from the field.';
    linkField.select();
  }
});

restart.addEventListener('click', () => {
  endRecording();
  const code = program.restart();
  document.body.dataset.frame = String(program.frameNumber());
  const state = States[code];
  show(state, state === 'running' ? '' : program.message());
  schedule();
});

play.addEventListener('click', () => {
  if (document.body.dataset.state === 'paused') {
    show('running', '');
    canvas.focus();
    schedule();
  }
});

document.addEventListener('visibilitychange', schedule);

// The canvas's size in the screen's own pixels: the drawing buffer that
// shows the picture sharp.
function screenPixels() {
  const box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  return [Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio))];
}

// Without size= the drawing buffer follows the canvas when the layout
// changes it (a resize, a phone turned) and when the pixel ratio does (a
// zoom, another screen), which changes no CSS size.
function followScreen() {
  const fit = () => {
    program.fit(...screenPixels());
    // The loop redraws only a stopped water, and a paused one is running
    // as far as it knows.
    if (document.body.dataset.state === 'paused') {
      program.redraw();
    }
  };
  new ResizeObserver(fit).observe(canvas);
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
}

async function start() {
  let module;
  try {
    module = await createTidewell({
      canvas,
      onAbort: (what) => show('error', `The program stopped with an error: ${what}`),
    });
  } catch (error) {
    show('error', `The WebAssembly program could not be loaded: ${error.message ?? error}`);
    return;
  }
  program = {
    start: module.cwrap('tidewellStart', 'string', ['string', 'string', 'string', 'number', 'number']),
    restart: module.cwrap('tidewellRestart', 'number', []),
    fit: module.cwrap('tidewellFit', null, ['number', 'number']),
    redraw: module.cwrap('tidewellRedraw', null, []),
    frame: module.cwrap('tidewellFrame', 'number', []),
    framesDrawingLast: module.cwrap('tidewellFramesDrawingLast', 'number', ['number']),
    key: module.cwrap('tidewellKey', 'number', ['number']),
    state: module.cwrap('tidewellState', 'number', []),
    frameNumber: module.cwrap('tidewellFrameNumber', 'number', []),
    message: module.cwrap('tidewellMessage', 'string', []),
    checksum: module.cwrap('tidewellChecksum', 'string', []),
    viewState: module.cwrap('tidewellViewState', 'string', []),
    shareFrames: module.cwrap('tidewellShareFrames', 'number', []),
    shareKeys: module.cwrap('tidewellShareKeys', 'string', []),
  };
  // For scripts and tests: the water's fingerprint, the camera's state and
  // the link that replays the flight so far.
  window.tidewell = { checksum: program.checksum, viewState: program.viewState, shareLink };

  const link = new URLSearchParams(window.location.search);
  // A parameter given twice is refused rather than one of them quietly
  // taken, as the capture tool refuses a repeated option.
  const repeated = ['frames', 'size', 'keys'].find((name) => link.getAll(name).length > 1);
  linkSize = link.get('size');
  canvas.classList.toggle('sized', linkSize !== null);
  const error = repeated
    ? `${repeated} is given more than once`
    : program.start(link.get('frames'), linkSize, link.get('keys'), ...screenPixels());
  if (error !== '') {
    show('error', `This link cannot start the water: ${error}.`);
    return;
  }
  if (linkSize === null) {
    followScreen();
  }
  show('running', '');
  canvas.focus();
  // The key script may have stopped it before the first step.
  update(program.state());
  if (document.body.dataset.state === 'running' && matchMedia('(prefers-reduced-motion: reduce)').matches) {
    show('paused', 'Paused on the still surface, as this screen asks for reduced motion: Play starts the waves.');
    play.focus();
  }
  schedule();
}

// After one visit the page works with no network: a service worker keeps
// the site's files. Registered once the program has started, so that the
// worker's downloads do not slow the first one; browsers run no worker from
// a file:// address, nor in some private windows, and the page needs none.
function keepOffline() {
  if ('serviceWorker' in navigator && window.location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}

// Whether the browser can record: asked while the program loads, as the
// answer takes a moment, and offered once the water runs.
const recordCheck = canRecord(canvas);

async function offerRecording() {
  recordable = await recordCheck;
  enableRecord();
  if (!recordable) {
    record.textContent = 'No video here';
    record.title = 'This browser cannot record video: it has no WebCodecs encoder for WebM.';
  }
}

start().then(() => Promise.all([offerRecording(), keepOffline()]));
