// ESLint's recommended rules over the tree's JavaScript (scripts/lint), and
// === everywhere. ESLint and these packages are the web tests' pinned ones
// (tests/web/package.json), installed in the build folder, not here.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const packages = resolve(process.env.TIDEWELL_WEB_PACKAGES ?? 'build/web-packages');
const require = createRequire(join(packages, 'packages.cjs'));
const js = require('@eslint/js');
const globals = require('globals');

export default [
  { ignores: ['build*/**'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
    rules: { eqeqeq: 'error' },
  },
  // Node's scripts (this file among them); the tests' and benchmarks'
  // functions that run in the page they drive see the browser's globals too.
  {
    files: ['tests/**', 'bench/**', 'scripts/**', 'web/serve.mjs', 'eslint.config.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
