// The web tests' npm packages, pinned by package-lock.json and installed by
// tests/web/setup into the build folder (TIDEWELL_WEB_PACKAGES), not into
// the source tree.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const folder = resolve(process.env.TIDEWELL_WEB_PACKAGES ?? 'build/web-packages');
// Resolves as a module in that folder would, from its node_modules.
const require = createRequire(join(folder, 'packages.cjs'));

export const puppeteer = require('puppeteer-core');
export const { PNG } = require('pngjs');
// axe-core's accessibility rules, as one script to put into a page.
export const axeScript = require('node:fs').readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
// The bundler and the type checker a consumer's project builds with.
export const esbuild = require('esbuild');
export const tscPath = require.resolve('typescript/bin/tsc');
// WebDriver's client, for WebKitGTK, which speaks only classic WebDriver.
export const selenium = require('selenium-webdriver');
