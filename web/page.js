// The page's glue: starts the WebAssembly program with the link's
// parameters, gives it the animation frames, and hands it the keys, the
// buttons and the time line. Everything the water, the camera and the keys
// do happens in the program itself, which also owns the run's state
// (running, paused, stopped) and keeps the flight for its link; the page
// shows that state and keeps none of its own.
import { calls } from './calls.js';
import { Recording, canRecord } from './recorder.js';
import createTidewell from './tidewell.js';

const canvas = document.getElementById('tidewell');
const status = document.getElementById('status');
const moves = [...document.querySelectorAll('button[data-key]')];
const save = document.getElementById('save');
const share = document.getElementById('share');
const restart = document.getElementById('restart');
const record = document.getElementById('record');
// Pause is shown while the water runs, Play while it is paused.
const pause = document.getElementById('pause');
const play = document.getElementById('play');
const step = document.getElementById('step');
const seek = document.getElementById('seek');
const frameShown = document.getElementById('frame');
const timeShown = document.getElementById('time');
const goTo = document.getElementById('goto');
const goToFrame = document.getElementById('goto-frame');
const speed = document.getElementById('speed');
const shared = document.querySelector('.shared');
const linkField = document.getElementById('link');
const copied = document.getElementById('copied');
const notes = document.getElementById('notes');
const fullscreen = document.getElementById('fullscreen');

// Key names that GLUT delivers as character codes; other named keys
// (arrows, function keys, Tab) are not characters and never reach it.
const NamedKeys = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127 };

// A held button presses its key again after RepeatDelay ms, then every
// RepeatEvery ms until it is let go, as a held key repeats on a keyboard.
const RepeatDelay = 400;
const RepeatEvery = 50;

let program = null;
let pending = 0;
// The link's size=, which a shared link keeps; empty: the drawing buffer
// follows the canvas.
let linkSize = '';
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

const PausedMessage = 'Paused: Space or Play goes on, . or Step makes one frame; the keys still fly the camera.';

// The controls follow the program's state: error (a link that cannot
// start), running, paused or stopped.
function show(state, message) {
  document.body.dataset.state = state;
  stateMessage = message;
  status.textContent = message;
  const live = state === 'running' || state === 'paused';
  for (const button of moves) {
    button.disabled = !live;
  }
  // A stopped or paused water still has its picture, its flight and its
  // time line.
  for (const control of [save, share, seek, goToFrame, goTo.querySelector('button'), speed]) {
    control.disabled = state === 'error';
  }
  // After a link that cannot start, Restart is the way back to the plain
  // water.
  restart.disabled = false;
  step.disabled = state !== 'paused';
  pause.disabled = state !== 'running';
  play.disabled = state !== 'paused';
  // The one of the two that is not shown hands the focus to the other.
  const focused = document.activeElement;
  pause.hidden = state === 'paused';
  play.hidden = state !== 'paused';
  if (focused === pause && pause.hidden) {
    play.focus();
  } else if (focused === play && play.hidden) {
    pause.focus();
  }
  enableRecord();
  if (state !== 'running') {
    stopRepeating();
  }
  if (state === 'stopped') {
    // The frames up to a stop are the whole recording.
    endRecording();
  }
}

// After every call into the program: the frame shown, the time line and,
// when it has changed, the state.
function update(state) {
  const frame = program.frameNumber();
  document.body.dataset.frame = String(frame);
  frameShown.textContent = String(frame);
  timeShown.textContent = `t = ${program.simTime().toFixed(3)}`;
  seek.max = String(Math.max(frame, program.timelineEnd()));
  seek.value = String(frame);
  seek.setAttribute('aria-valuetext', `frame ${frame}`);
  recordFrame(frame);
  if (state !== document.body.dataset.state) {
    show(state, state === 'paused' ? PausedMessage : program.message());
  } else if (state === 'stopped' && stateMessage !== program.message()) {
    show(state, program.message());
  }
  followLink(state, frame);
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
  if (recording !== null) {
    // A recording has every frame drawn and kept, whatever the speed.
    for (let frames = program.framesForTick(); frames > 0; --frames) {
      update(program.frame());
    }
  } else {
    update(framesPerTick === 1 ? program.tick() : program.framesDrawingLast(framesPerTick));
  }
  schedule();
}

function press(code) {
  if (program !== null) {
    update(program.key(code));
  }
}

// A recording keeps one run of frames: a pause or a seek ends it.
function breakRecording(why) {
  if (recording !== null) {
    endRecording(`The recording stopped at frame ${recording.last ?? document.body.dataset.frame}: ${why}.`);
  }
}

function pauseWater() {
  if (document.body.dataset.state === 'running') {
    breakRecording('the water was paused');
    update(program.pause());
  }
}

function playWater() {
  if (document.body.dataset.state === 'paused') {
    update(program.resume());
    schedule();
  }
}

function stepWater() {
  if (document.body.dataset.state === 'paused') {
    update(program.step());
  }
}

// Frame target of the flight so far, drawn; the water goes on running if
// it ran.
function seekWater(target) {
  if (program === null || document.body.dataset.state === 'error' || !Number.isFinite(target)) {
    return;
  }
  breakRecording('the time line moved');
  update(program.seek(Math.max(0, Math.floor(target))));
  schedule();
}

// Frames per animation frame: 1/4 up to 8.
const Speeds = { 0.25: [1, 4], 0.5: [1, 2], 1: [1, 1], 2: [2, 1], 4: [4, 1], 8: [8, 1] };

function setSpeed(factor) {
  const fraction = Speeds[factor];
  if (fraction === undefined) {
    throw new RangeError(`speed takes one of ${Object.keys(Speeds).join(', ')}, not ${factor}`);
  }
  program.setSpeed(...fraction);
  speed.value = String(factor);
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
// fields (the link, the frame to go to, the time line, the speed), which
// keep their keys for themselves.
document.addEventListener('keydown', (event) => {
  // F11 is the browser's; where it reaches the page, the page's own full
  // screen, which keeps the time line, takes its place.
  if (event.key === 'F11' && !fullscreen.hidden) {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
    return;
  }
  // A focused button keeps Enter and Space for itself.
  if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) {
    return;
  }
  // Space and . are the page's, for time; they never reach the water.
  if (event.key === ' ' || event.key === '.') {
    if (!event.ctrlKey && !event.metaKey && !event.altKey && program !== null) {
      event.preventDefault();
      if (event.key === '.') {
        stepWater();
      } else if (document.body.dataset.state === 'paused') {
        playWater();
      } else {
        pauseWater();
      }
    }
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

// A touch of the water drops a ripple where it lands; a drag drops along
// its path, one drop a frame at most. The program finds the grid point
// under the touch from the picture's own matrices; a touch beside the
// water does nothing. Paused, the drop waits for the next frame.
let dragging = null;

function dropAt(event) {
  const box = canvas.getBoundingClientRect();
  const x = ((event.clientX - box.left) / box.width) * 2 - 1;
  const y = 1 - ((event.clientY - box.top) / box.height) * 2;
  if (program === null || !['running', 'paused'].includes(document.body.dataset.state)) {
    return;
  }
  const frame = document.body.dataset.frame;
  if (dragging?.frame === frame) {
    return;
  }
  if (program.dropAt(x, y) !== '' && dragging !== null) {
    dragging.frame = frame;
  }
}

canvas.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) {
    return;
  }
  dragging = { pointer: event.pointerId, frame: null };
  canvas.setPointerCapture?.(event.pointerId);
  dropAt(event);
});
canvas.addEventListener('pointermove', (event) => {
  if (dragging?.pointer === event.pointerId) {
    dropAt(event);
  }
});
for (const end of ['pointerup', 'pointercancel']) {
  canvas.addEventListener(end, (event) => {
    if (dragging?.pointer === event.pointerId) {
      dragging = null;
    }
  });
}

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

// A value as a link shows it: ':' and ',' as they are, which a query and a
// fragment need not escape, so that key and drop scripts read as written;
// '&', '#', '%', '+', spaces and the like escaped.
function linkValue(text) {
  return encodeURIComponent(text).replace(/%3A/g, ':').replace(/%2C/g, ',');
}

// The page's address with the flight's parameters, [name, value] pairs in
// their order, in its fragment: no server sees a fragment, so no server's
// limit on an address's length applies, and none logs the flight.
function linkFrom(parts) {
  const url = new URL(window.location.href);
  const fragment = parts.map(([name, value]) => `${name}=${linkValue(value)}`).join('&');
  return url.origin + url.pathname + (fragment === '' ? '' : `#${fragment}`);
}

// The link that replays this flight up to the last frame drawn: its
// frames=, the link's size=, if it had one, and the keys it handled.
function shareLink() {
  const parts = [];
  const frames = program.shareFrames();
  if (frames > 0) {
    parts.push(['frames', String(frames)]);
  }
  if (linkSize !== '') {
    parts.push(['size', linkSize]);
  }
  const keys = program.shareKeys();
  if (keys !== '') {
    parts.push(['keys', keys]);
  }
  const drops = program.shareDrops();
  if (drops !== '') {
    parts.push(['drops', drops]);
  }
  return linkFrom(parts);
}

share.addEventListener('click', async () => {
  const link = shareLink();
  const frame = document.body.dataset.frame;
  linkField.value = link;
  shared.hidden = false;
  // On a tall screen the box lies below the buttons.
  shared.scrollIntoView({ block: 'nearest' });
  copied.textContent = '';
  try {
    await navigator.clipboard.writeText(link);
    copied.textContent = `Copied: the link to frame ${frame}.`;
  } catch {
    // No clipboard here (an insecure page, or refused): the link is in the
    // field, selected for copying by hand.
    copied.textContent = `The link to frame ${frame}: copy it from the field.`;
    linkField.select();
  }
});

// The link box, once shown, follows the flight: where the water stops,
// pauses or is sought to another frame it shows that moment's link, which
// has not been copied; while the water runs it keeps the link copied, which
// names its frame. A restart hides it.
function followLink(state, frame) {
  if (shared.hidden || state === 'running' || state === 'error') {
    return;
  }
  const link = shareLink();
  if (link !== linkField.value) {
    linkField.value = link;
    copied.textContent = `The link to frame ${frame}, where the water ${state === 'stopped' ? 'stopped' : 'is paused'}: ` +
      'Copy link copies it.';
  }
}

// Full screen: the water alone, with the time line (the page's main, whose
// other parts the stylesheet hides there). Where the browser has no full
// screen for a page's element (a phone's), there is no button for it.
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.querySelector('main').requestFullscreen().catch((error) => note(`No full screen: ${error.message}`));
  }
}

function showFullscreen() {
  const on = document.fullscreenElement !== null;
  fullscreen.firstChild.textContent = on ? 'Leave full screen ' : 'Full screen ';
  fullscreen.setAttribute('aria-pressed', String(on));
}

fullscreen.hidden = !document.fullscreenEnabled;
fullscreen.addEventListener('click', toggleFullscreen);
document.addEventListener('fullscreenchange', showFullscreen);

// The address without the link's parameters: the plain water.
function plainAddress() {
  const url = new URL(window.location.href);
  return url.origin + url.pathname;
}

restart.addEventListener('click', () => {
  if (document.body.dataset.state === 'error') {
    window.location.assign(plainAddress());
    return;
  }
  endRecording();
  shared.hidden = true;
  update(program.restart());
  schedule();
});

// A new flight pasted into the address bar of this page changes only the
// fragment, which loads nothing by itself: the page starts again with it.
window.addEventListener('hashchange', () => window.location.reload());

pause.addEventListener('click', pauseWater);
play.addEventListener('click', playWater);
step.addEventListener('click', stepWater);
seek.addEventListener('input', () => seekWater(Number(seek.value)));
goTo.addEventListener('submit', (event) => {
  event.preventDefault();
  if (goToFrame.value !== '') {
    seekWater(Number(goToFrame.value));
  }
});
speed.addEventListener('change', () => setSpeed(Number(speed.value)));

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
  const fit = () => program.fit(...screenPixels());
  new ResizeObserver(fit).observe(canvas);
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
}

// What the program says of the link without refusing it, one note a line.
function showNotes(text) {
  const lines = text === '' ? [] : text.split('\n');
  notes.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    // As sentences, but for a parameter's name, which the link spells.
    const sentence = /^\w+=/.test(line) ? line : line[0].toUpperCase() + line.slice(1);
    item.textContent = /[?.]$/.test(sentence) ? sentence : `${sentence}.`;
    return item;
  }));
  notes.hidden = lines.length === 0;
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
  // tidewellSeek becomes program.seek, and so on for every call the
  // program lists.
  program = Object.fromEntries(calls.map(([name, result, args]) => [
    name[8].toLowerCase() + name.slice(9),
    module.cwrap(name, result === 'void' ? null : result, args),
  ]));
  // For scripts and tests: the water's fingerprint, the camera's state, the
  // link that replays the flight so far, and time.
  window.tidewell = {
    checksum: program.checksum,
    viewState: program.viewState,
    shareLink,
    pause: pauseWater,
    play: playWater,
    step: stepWater,
    // Resolves once frame is shown.
    seek: async (frame) => {
      seekWater(Number(frame));
      return Number(document.body.dataset.frame);
    },
    speed: setSpeed,
  };

  // The program reads the whole address, query and fragment, as the
  // capture tool's --link reads a link; a long one goes through the
  // program's own memory rather than the stack a string argument takes.
  const address = window.location.href;
  const bytes = module.lengthBytesUTF8(address);
  module.stringToUTF8(address, program.linkBuffer(bytes), bytes + 1);
  const error = program.start(...screenPixels());
  if (error !== '') {
    show('error', `This link cannot start the water: ${error}. Restart opens the water without it.`);
    return;
  }
  linkSize = program.linkSize();
  if (linkSize !== '') {
    // The picture's shape and its own size, which the stylesheet fits.
    const [width, height] = linkSize.split('x');
    canvas.style.setProperty('--ratio', `${width} / ${height}`);
    canvas.style.setProperty('--natural-width', `${width}px`);
    canvas.classList.add('sized');
  }
  showNotes(program.linkNotes());
  if (linkSize === '') {
    followScreen();
  }
  canvas.focus();
  // The key script may have stopped it before the first step.
  update(program.state());
  if (document.body.dataset.state === 'running' && matchMedia('(prefers-reduced-motion: reduce)').matches) {
    update(program.pause());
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
