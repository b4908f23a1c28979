// The page's glue around <tidewell-water>: the water itself, its keys, its
// time and its controls are the element's (the program owns the run's
// state, and the element's run keeps the one copy of its status); the page
// hands it its whole address, which the program reads as the link, shows
// what the element says on the page (body's data-state and data-frame,
// #status, the link's notes), reading it each time, and keeps what is the
// page's alone: Copy link's field, Restart, Record, full screen, the Look
// control, and the offline worker. It uses the element as its declarations
// (element/tidewell-water.d.ts) show it.
import { Recording, recordingRefusal } from './recorder.js';

const water = document.querySelector('tidewell-water');
const canvas = document.getElementById('tidewell');
const status = document.getElementById('status');
const share = document.getElementById('share');
const restart = document.getElementById('restart');
const record = document.getElementById('record');
const play = document.getElementById('play');
const shared = document.querySelector('.shared');
const linkField = document.getElementById('link');
const copied = document.getElementById('copied');
const notes = document.getElementById('notes');
const fullscreen = document.getElementById('fullscreen');
const look = document.getElementById('look');

// Whether this browser can record a video, and the recording under way.
let recordable = false;
let recording = null;
// The element's module once loaded: the download it saves files through.
/** @type {typeof import('./tidewell-water.js') | null} */
let element = null;
// The page's own line after the water's message (what a recording did),
// until the water's state changes; and the line that says why the page
// cannot run the water, once it cannot.
let note = '';
let failure = null;

const state = () => (failure !== null ? 'error' : water.state);

// Record (or Stop) works while the water runs, in a browser that can record.
function enableRecord() {
  record.disabled = !recordable || state() !== 'running';
}

function say(text) {
  note = text;
  show();
}

// The water's state on the page: body's data-state and data-frame, the
// status line, and the page's own controls, which follow it as the
// element's do. Read from the element each time: the page keeps no copy.
function show() {
  const now = state();
  document.body.dataset.state = now;
  document.body.dataset.frame = String(failure !== null ? 0 : water.frame);
  status.textContent = now === 'error' ? failure : [water.message, note].filter((part) => part !== '').join(' ');
  share.disabled = now === 'error';
  // The look shown, which the link carries; the control sets it.
  look.disabled = now === 'error' || now === 'loading';
  look.value = water.look;
  // After a link that cannot start, Restart is the way back to the plain
  // water.
  restart.disabled = false;
  enableRecord();
}

// After everything the element tells: the frame shown, into the recording,
// the state, and the link box.
function update() {
  recordFrame(water.frame);
  show();
  followLink();
}

// A change of the water's state ends the page's line; a stop ends the
// recording too, whose frames up to it are the whole of it.
function changed() {
  note = '';
  if (water.state === 'stopped') {
    endRecording();
  }
  update();
}

// A recording keeps one run of frames: a pause or a seek ends it.
function breakRecording(why) {
  if (recording !== null) {
    endRecording(`The recording stopped at frame ${recording.last ?? water.frame}: ${why}.`);
  }
}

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
  water.drawEveryFrame(null);
  record.textContent = 'Record';
  record.classList.remove('recording');
  enableRecord();
  ending.finish().then((file) => {
    if (file === null) {
      say(why || 'Nothing was recorded: no frame was drawn.');
      return;
    }
    element.download(file.blob, file.name);
    say(`${why ? `${why} ` : ''}Saved ${file.name} (${file.frames} frames).`);
  }, (error) => {
    say(`The recording failed: ${error.message ?? error}`);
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
    const started = await Recording.start(canvas);
    recording = started;
    // A recording draws every frame, and the water waits for its encoder
    // while that has frames enough in hand.
    water.drawEveryFrame(() => (started.busy() ? started.ready() : null));
    record.textContent = 'Stop';
    record.classList.add('recording');
    say('Recording: Stop saves the video.');
  } catch (error) {
    say(`Cannot record: ${error.message ?? error}.`);
  }
  enableRecord();
  if (recording !== null && water.state !== 'running') {
    endRecording();
  }
});

// The link that replays this flight up to the last frame drawn: its
// frames=, the link's size=, if it had one, and the keys and drops it
// handled, in its fragment.
const shareLink = () => water.shareLink(window.location.href);

share.addEventListener('click', async () => {
  const frame = water.frame;
  const { link, copied: onClipboard } = await water.copyLink(window.location.href);
  linkField.value = link;
  shared.hidden = false;
  // On a tall screen the box lies below the buttons.
  shared.scrollIntoView({ block: 'nearest' });
  if (onClipboard) {
    copied.textContent = `Copied: the link to frame ${frame}.`;
  } else {
    // No clipboard here (an insecure page, or refused): the link is in the
    // field, selected for copying by hand.
    copied.textContent = `The link to frame ${frame}: copy it from the field.`;
    linkField.select();
  }
});

// The link box, once shown, follows the flight: where the water stops,
// pauses or is sought to another frame, or a drop or a key goes into it
// while it waits, it shows
// that moment's link, which has not been copied; while the water runs it
// keeps the link copied, which names its frame. A restart hides it.
function followLink() {
  const now = state();
  if (shared.hidden || now === 'running' || now === 'error') {
    return;
  }
  const link = shareLink();
  if (link !== linkField.value) {
    linkField.value = link;
    copied.textContent = `The link to frame ${water.frame}, where the water ${now === 'stopped' ? 'stopped' : 'is paused'}: ` +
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
    document.querySelector('main').requestFullscreen().catch((error) => say(`No full screen: ${error.message}`));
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

// F11 is the browser's; where it reaches the page, the page's own full
// screen, which keeps the time line, takes its place.
document.addEventListener('keydown', (event) => {
  if (event.key === 'F11' && !fullscreen.hidden) {
    event.preventDefault();
    toggleFullscreen();
  }
});

// The address without the link's parameters: the plain water.
function plainAddress() {
  const url = new URL(window.location.href);
  return url.origin + url.pathname;
}

restart.addEventListener('click', () => {
  if (state() === 'error') {
    window.location.assign(plainAddress());
    return;
  }
  // A line on the run before (a video saved) is not this run's; one on a
  // recording that Restart ends comes once its file is written. The
  // element restarts the water: Restart is one of its controls.
  note = '';
  endRecording();
  shared.hidden = true;
});

// A new flight pasted into the address bar of this page changes only the
// fragment, which loads nothing by itself: the page starts again with it.
window.addEventListener('hashchange', () => window.location.reload());

look.addEventListener('change', () => {
  water.look = /** @type {import('./tidewell-water.js').WaterLook} */ (look.value);
});

water.addEventListener('frame', update);
water.addEventListener('look', update);
water.addEventListener('ripple', update);
water.addEventListener('key', update);
// A seek held where it was, with no frame since.
water.addEventListener('seeked', update);
for (const type of ['play', 'stop', 'contextlost', 'contextrestored']) {
  water.addEventListener(type, changed);
}
water.addEventListener('pause', () => {
  breakRecording('the water was paused');
  changed();
});
water.addEventListener('seeking', () => breakRecording('the time line moved'));
water.addEventListener('error', (event) => {
  const { message, invalid } = event.detail;
  fail(invalid ? `This link cannot start the water: ${message}. Restart opens the water without it.` : message);
});

function fail(message) {
  failure = message;
  note = '';
  show();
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

// The element reads the page's whole address, query and fragment, as the
// capture tool's --link reads a link.
async function start() {
  water.setAttribute('link', window.location.href);
  try {
    element = await import('./tidewell-water.js');
  } catch (error) {
    fail(`The element's script could not be loaded: ${error.message ?? error}`);
    return;
  }
  // For scripts and tests: the water's fingerprint, the camera's state, the
  // link that replays the flight so far, time, and the look.
  window.tidewell = {
    checksum: () => water.checksum(),
    viewState: () => water.viewState(),
    shareLink,
    pause: () => water.pause(),
    play: () => water.play(),
    step: () => water.step(),
    // Resolves once frame is shown.
    seek: (frame) => water.seek(frame),
    speed: (factor) => {
      water.speed = factor;
    },
    // The look shown: plain or pool.
    get look() {
      return water.look;
    },
  };
  await water.ready;
  if (water.state === 'error') {
    return;
  }
  const size = water.flight().size;
  if (size !== null) {
    // The picture's shape and its own size, which the stylesheet fits.
    const [width, height] = size.split('x');
    canvas.style.setProperty('--ratio', `${width} / ${height}`);
    canvas.style.setProperty('--natural-width', `${width}px`);
  }
  showNotes(water.notes);
  update();
  canvas.focus();
  // Under reduced motion the element starts paused, and Play is the way on.
  if (water.state === 'paused' && matchMedia('(prefers-reduced-motion: reduce)').matches) {
    play.focus();
  }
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

// Whether the browser can record, from what it has: its encoder is asked
// for a configuration only once Record is pressed.
const recordRefusal = recordingRefusal();

function offerRecording() {
  recordable = recordRefusal === null;
  enableRecord();
  if (!recordable) {
    record.textContent = 'No video here';
    record.title = recordRefusal;
  }
}

start().then(() => Promise.all([offerRecording(), keepOffline()]));
