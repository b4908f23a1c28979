// The page's glue: starts the WebAssembly program with the link's
// parameters, gives it one animation frame per step, and hands it the keys
// and the buttons. Everything the water, the camera and the keys do happens
// in the program itself.
import createTidewell from './tidewell.js';

const canvas = document.getElementById('tidewell');
const status = document.getElementById('status');
const moves = [...document.querySelectorAll('button[data-key]')];
const save = document.getElementById('save');
const States = ['running', 'stopped', 'error'];

// Key names that GLUT delivers as character codes; other named keys
// (arrows, function keys, Tab) are not characters and never reach it.
const NamedKeys = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127 };

let program = null;
let pending = 0;

function show(state, message) {
  document.body.dataset.state = state;
  status.textContent = message;
  for (const button of moves) {
    button.disabled = state !== 'running';
  }
}

function update(code) {
  document.body.dataset.frame = String(program.frameNumber());
  const state = States[code];
  if (state !== document.body.dataset.state) {
    show(state, state === 'running' ? '' : program.message());
  }
}

// One step per animation frame. A hidden page gets no animation frames,
// and a frame that comes in while it is hidden steps nothing, so the water
// pauses there and goes on from the same frame when the page shows again.
function schedule() {
  if (pending === 0 && document.body.dataset.state === 'running' && !document.hidden) {
    pending = requestAnimationFrame(tick);
  }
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
  update(framesPerTick === 1 ? program.frame() : program.framesDrawingLast(framesPerTick));
  schedule();
}

function press(code) {
  if (program !== null) {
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

document.addEventListener('keydown', (event) => {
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

for (const button of moves) {
  button.addEventListener('click', () => press(button.dataset.key.charCodeAt(0)));
}

save.addEventListener('click', () => {
  const frame = document.body.dataset.frame;
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `tidewell-frame-${frame}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }, 'image/png');
});

document.addEventListener('visibilitychange', schedule);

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
    start: module.cwrap('tidewellStart', 'string', ['string', 'string', 'string']),
    frame: module.cwrap('tidewellFrame', 'number', []),
    framesDrawingLast: module.cwrap('tidewellFramesDrawingLast', 'number', ['number']),
    key: module.cwrap('tidewellKey', 'number', ['number']),
    state: module.cwrap('tidewellState', 'number', []),
    frameNumber: module.cwrap('tidewellFrameNumber', 'number', []),
    message: module.cwrap('tidewellMessage', 'string', []),
    checksum: module.cwrap('tidewellChecksum', 'string', []),
    viewState: module.cwrap('tidewellViewState', 'string', []),
  };
  // For scripts and tests: the water's fingerprint and the camera's state.
  window.tidewell = { checksum: program.checksum, viewState: program.viewState };

  const link = new URLSearchParams(window.location.search);
  // A parameter given twice is refused rather than one of them quietly
  // taken, as the capture tool refuses a repeated option.
  const repeated = ['frames', 'size', 'keys'].find((name) => link.getAll(name).length > 1);
  const error = repeated
    ? `${repeated} is given more than once`
    : program.start(link.get('frames'), link.get('size'), link.get('keys'));
  if (error !== '') {
    show('error', `This link cannot start the water: ${error}.`);
    return;
  }
  show('running', '');
  canvas.focus();
  // The key script may have stopped it before the first step.
  update(program.state());
  schedule();
}

start();
