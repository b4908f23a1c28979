// The element's own look: its box, the canvas filling it, the message and
// the notes over the water and the panel of controls under it. A page restyles them through
// the parts (::part()) or puts its own canvas and controls in the slots.
export const Style = `
:host {
  display: block;
  width: 400px;
  height: 400px;
  background: #000;
  color: #dbe7f3;
  font: 14px/1.3 system-ui, sans-serif;
}
:host([hidden]) { display: none; }
/* The water keeps two thirds of the box at least: the controls take what
   they need of the last third, and scroll within it. */
.frame {
  display: grid;
  grid-template-rows: minmax(calc(200% / 3), 1fr) minmax(0, auto);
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
  align-content: start;
  gap: 4px;
  padding: 4px;
  min-height: 0;
  overflow-y: auto;
  background: #0b1320;
}
/* Notes lie over the water's foot, where they take no room from the
   controls. */
.notes {
  position: absolute;
  left: 0;
  right: 0;
  bottom: 0;
  max-height: 50%;
  overflow: hidden;
  margin: 0;
  padding: 4px 8px 4px 1.6em;
  background: rgb(11 19 32 / 0.85);
  color: #ffd98a;
  pointer-events: none;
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
.status:empty { display: none; }
`;
