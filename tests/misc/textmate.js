// Tokenizes sample.vesk with the TextMate grammar through vscode-textmate and
// vscode-oniguruma (the tokenizer of VS Code) and checks the innermost scope
// at each place listed in scopes.tsv.  The grammar is the one that the VS
// Code manifest (package.json beside it) names for the language vesk.
//   node textmate.js MANIFEST SAMPLE CASES   (NODE_PATH: where the packages are)
'use strict';
const fs = require('fs');
const path = require('path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [manifestPath, samplePath, casesPath] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
const language = manifest.contributes.languages.find((l) => l.id === 'vesk');
const entry = manifest.contributes.grammars.find((g) => g.language === 'vesk');
if (!language || !entry || entry.scopeName !== 'source.vesk') {
  console.error(`${manifestPath}: no language vesk with the grammar source.vesk`);
  process.exit(1);
}
for (const ext of ['.vesk', '.vsk', '.vpp']) {
  if (!language.extensions.includes(ext)) {
    console.error(`${manifestPath}: the language vesk lacks the extension ${ext}`);
    process.exit(1);
  }
}
const here = path.dirname(manifestPath);
JSON.parse(fs.readFileSync(path.join(here, language.configuration), 'utf8'));
const grammarPath = path.join(here, entry.path);
const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
const onigLib = oniguruma.loadWASM(wasm).then(() => ({
  createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
  createOnigString: (s) => new oniguruma.OnigString(s),
}));
const registry = new vsctm.Registry({
  onigLib,
  loadGrammar: async (scopeName) => scopeName === 'source.vesk'
    ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath) : null,
});

registry.loadGrammar('source.vesk').then((grammar) => {
  if (!grammar) throw new Error('the grammar does not load');
  // tokens[n]: the tokens of line n + 1, each with its start and its scopes.
  const lines = fs.readFileSync(samplePath, 'utf8').split('\n');
  let stack = vsctm.INITIAL;
  const tokens = lines.map((line) => {
    const r = grammar.tokenizeLine(line, stack);
    stack = r.ruleStack;
    return r.tokens;
  });
  const failures = [];
  let checked = 0;
  for (const c of fs.readFileSync(casesPath, 'utf8').split('\n')) {
    if (c === '' || c.startsWith('#')) continue;
    const [lnum, text, , scope] = c.split('\t');
    const at = lines[lnum - 1].indexOf(text);
    if (at < 0) { failures.push(`line ${lnum} has no ${text}`); continue; }
    const token = tokens[lnum - 1].find((t) => t.startIndex <= at && at < t.endIndex);
    const got = token.scopes[token.scopes.length - 1];
    if (got !== scope) failures.push(`line ${lnum} ${text}: scope ${got}, expected ${scope}`);
    checked++;
  }
  if (failures.length) {
    for (const f of failures) console.error(f);
    process.exit(1);
  }
  console.log(`TextMate: ${checked} scopes as expected`);
}).catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
