// <tidewell-water>: the water on any page. Importing the package defines
// the element.

/**
 * The run's state: `loading` until the program has started; `contextlost` while the browser has taken its WebGL
 * context back (it waits on the frame shown and draws it again when the context returns).
 */
export type WaterState = 'loading' | 'running' | 'paused' | 'stopped' | 'contextlost' | 'error';

/** Why the water stopped: its `frames` were reached, or Esc was pressed. */
export type StopReason = 'frames' | 'escape';

/** Which controls the element shows under the water. */
export type WaterControls = 'none' | 'flight' | 'all';

/** Where keys reach the water: while the element has the focus, anywhere on the page, or nowhere. */
export type WaterKeyboard = 'focus' | 'page' | 'none';

/** Frames per animation frame. */
export type WaterSpeed = 0.25 | 0.5 | 1 | 2 | 4 | 8;

/** How the water is drawn: the lit surface, or a tiled pool seen through it, with caustics and a mirrored sky. */
export type WaterLook = 'plain' | 'pool';

/** A flight as the attribute values (and a link's parameters) that replay it; null where it has none. */
export interface WaterFlight {
  frames: string | null;
  size: string | null;
  keys: string | null;
  drops: string | null;
  look: string | null;
}

export interface WaterFrameDetail {
  /** The frame shown: 0 is the still surface, before the first step. */
  frame: number;
}

export interface WaterLookDetail extends WaterFrameDetail {
  look: WaterLook;
}

export interface WaterReadyDetail extends WaterFrameDetail {
  state: WaterState;
}

export interface WaterStopDetail extends WaterFrameDetail {
  reason: StopReason;
  message: string;
}

export interface WaterNoteDetail {
  /** One thing the element ignored in its attributes or link, such as an upper-case key. */
  note: string;
}

/** What Copy link did: the link, and whether it went onto the clipboard (a page may not be allowed to). */
export interface WaterCopiedLink {
  link: string;
  copied: boolean;
}

export interface WaterErrorDetail {
  message: string;
  /** True when the attributes cannot start the water; false when the program or the browser failed. */
  invalid: boolean;
}

// An element's error is its own, with a message, not a script's ErrorEvent.
export interface TidewellWaterEventMap extends Omit<HTMLElementEventMap, 'error'> {
  /** The water has started (or has been started paused). */
  ready: CustomEvent<WaterReadyDetail>;
  /** A frame was shown: each one drawn, after a step, a seek or a restart. */
  frame: CustomEvent<WaterFrameDetail>;
  play: CustomEvent<WaterFrameDetail>;
  pause: CustomEvent<WaterFrameDetail>;
  /** The water is shown in another look, `detail.look`, from `detail.frame` on. */
  look: CustomEvent<WaterLookDetail>;
  /** A seek sets out for `detail.frame`. */
  seeking: CustomEvent<WaterFrameDetail>;
  /**
   * A seek has landed, or Pause or Esc has held it at `detail.frame`, the frame reached; a seek that another took
   * the place of has none of its own.
   */
  seeked: CustomEvent<WaterFrameDetail>;
  /** A touch dropped a ripple on the water, which falls after `detail.frame`; the flight now holds it. */
  ripple: CustomEvent<WaterFrameDetail>;
  /**
   * The water took a key (pressed, from a control or `press()`) after `detail.frame`; the flight now holds it.
   * A key it ignores (one it has no move for, any once stopped) tells nothing.
   */
  key: CustomEvent<WaterFrameDetail>;
  stop: CustomEvent<WaterStopDetail>;
  /** One for each of its notes, once it has started. */
  note: CustomEvent<WaterNoteDetail>;
  /** The attributes cannot start the water, or the program failed. */
  error: CustomEvent<WaterErrorDetail>;
  /** The browser took the WebGL context back: the water waits on `detail.frame`. */
  contextlost: CustomEvent<WaterFrameDetail>;
  /** The context came back, and `detail.frame` is drawn again. */
  contextrestored: CustomEvent<WaterFrameDetail>;
}

export class TidewellWater extends HTMLElement {
  static readonly observedAttributes: string[];

  /** The `controls` attribute: `none` (the default), `flight` (the camera's moves) or `all`. */
  controls: WaterControls;
  /** The `keyboard` attribute; `focus` by default. */
  keyboard: WaterKeyboard;
  /** The run's speed, which the `speed` attribute sets; 1 by default. Another value throws a RangeError. */
  speed: WaterSpeed;
  /** The `frames` attribute: the frame the water stops at; null (the default) runs on. */
  get frames(): string | null;
  set frames(value: string | number | null);
  /** The `size` attribute, `WIDTHxHEIGHT`; null (the default) follows the element's box. */
  size: string | null;
  /** The `keys` attribute, a key script. */
  keys: string | null;
  /** The `drops` attribute, a drop script. */
  drops: string | null;
  /** The `link` attribute: a whole link of Tidewell's page, in place of the four above. */
  link: string | null;
  /** Whether the water is paused (before it starts: the `paused` attribute); set, it pauses or plays. */
  paused: boolean;
  /** The `base` attribute: the Tidewell page a share link opens on; null for none. */
  base: string | null;
  /**
   * The look shown, which the `look` attribute sets: `plain` by default, or `pool` (which needs WebGL 2). Changing
   * it goes on with the same flight from the frame shown; the shared link carries it.
   */
  look: WaterLook;

  readonly state: WaterState;
  /** The frame shown; during a seek, the frame it has reached. */
  readonly frame: number;
  /** Whether a seek is under way. */
  readonly seeking: boolean;
  /** The simulated time of the frame shown. */
  readonly time: number;
  /** Why it stopped, why it cannot start, or that it is paused; empty while it runs. */
  readonly message: string;
  /** What it ignored in its link or attributes (an unknown parameter, an upper-case key), one note a line. */
  readonly notes: string;
  /** Resolves once the water has started or has failed to; `state` says which. */
  readonly ready: Promise<void>;
  /** The canvas it draws on. */
  readonly canvas: HTMLCanvasElement;

  /** The water's fingerprint, as `tidewell-water-checksum` prints it. */
  checksum(): string;
  /** The camera and the last frame's projection and modelview matrices. */
  viewState(): string;
  /** The flight so far, as attribute values that replay it; null before it starts. */
  flight(): WaterFlight | null;
  /**
   * The link that replays the flight so far on the Tidewell page at `base` (the `base` attribute by default),
   * the flight in its fragment; with no base, the fragment alone (`#frames=…`), which `tidewell-capture --link`
   * reads too.
   */
  shareLink(base?: string | URL): string;
  /** `shareLink(base)`, put on the clipboard where the browser lets the page. */
  copyLink(base?: string | URL): Promise<WaterCopiedLink>;
  play(): void;
  pause(): void;
  /** One frame, while paused. */
  step(): void;
  /**
   * Shows that frame: of the flight so far, or, ahead of it, the water run on to it, in slices that leave the
   * page free. Resolves with the frame shown once it lands, once Pause or Esc holds it at the frame reached, or
   * once a seek that took its place lands.
   */
  seek(frame: number): Promise<number>;
  /** The water, the camera and the flight's keys and drops from frame 0 again. */
  restart(): void;
  /** Handles each character as if its key were pressed. */
  press(keys: string): void;
  /** The frame shown, as a PNG. */
  picture(): Promise<Blob>;
  /**
   * For a recording that takes every frame: while `wait` is a function, each frame is drawn whatever the speed,
   * and before each animation frame the element waits for the promise `wait()` gives (null: no wait). `null`
   * draws as the speed says again.
   */
  drawEveryFrame(wait: (() => Promise<unknown> | null) | null): void;

  addEventListener<K extends keyof TidewellWaterEventMap>(
    type: K,
    listener: (this: TidewellWater, event: TidewellWaterEventMap[K]) => unknown,
    options?: boolean | AddEventListenerOptions,
  ): void;
  addEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | AddEventListenerOptions,
  ): void;
  removeEventListener<K extends keyof TidewellWaterEventMap>(
    type: K,
    listener: (this: TidewellWater, event: TidewellWaterEventMap[K]) => unknown,
    options?: boolean | EventListenerOptions,
  ): void;
  removeEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | EventListenerOptions,
  ): void;
}

/** Saves `blob` as a file called `name`, through the browser's download, as Save picture does. */
export function download(blob: Blob, name: string): void;

declare global {
  interface HTMLElementTagNameMap {
    'tidewell-water': TidewellWater;
  }
}
