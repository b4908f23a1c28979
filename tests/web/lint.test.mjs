// scripts/lint's JavaScript check, as it runs: the pinned ESLint with the
// tree's config refuses an unused variable and a == comparison, and passes
// the same code written cleanly.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const Root = fileURLToPath(new URL('../..', import.meta.url));
const Packages = resolve(process.env.TIDEWELL_WEB_PACKAGES ?? 'build/web-packages');

// ESLint's verdict on text as if it were the file at path in the tree.
function lint(text, path) {
  const run = spawnSync(join(Packages, 'node_modules', '.bin', 'eslint'), ['--max-warnings', '0', '--stdin',
    '--stdin-filename', path], { cwd: Root, input: text, encoding: 'utf8', env: { ...process.env,
    TIDEWELL_WEB_PACKAGES: Packages } });
  return { status: run.status, said: run.stdout + run.stderr };
}

test('an unused variable and == fail the lint, in the page\'s files and the tests\' alike', () => {
  const cases = [
    // [what, text, the rule that refuses it, or null]
    ['clean', 'export const frame = (water) => (water.frame === 0 ? document.title : window.name);\n', null],
    ['an unused variable', 'const unused = 1;\nexport const frame = 0;\n', 'no-unused-vars'],
    ['==', 'export const still = (water) => water.frame == 0;\n', 'eqeqeq'],
    ['a name never defined', 'export const frame = () => framez;\n', 'no-undef'],
  ];
  for (const path of ['web/element/fixture.js', 'tests/web/fixture.test.mjs']) {
    for (const [what, text, rule] of cases) {
      const { status, said } = lint(text, path);
      if (rule === null) {
        assert.equal(status, 0, `${what} in ${path}: ${said}`);
      } else {
        assert.equal(status, 1, `${what} in ${path} passed`);
        assert.match(said, new RegExp(`\\b${rule}\\b`), `${what} in ${path}`);
      }
    }
  }
});
