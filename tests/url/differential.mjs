// Differential test: the URL module (through url_probe) against Node.js's built-in URL class.
//
//   node differential.mjs --probe PATH --corpus corpus.json [--testdata urltestdata.json]
//
// Inputs come from our own corpus and, when the shared conformance data exists, from every case
// of it that is an absolute URL (no base, or an input that parses without one).
// Rules: the module refuses exactly the inputs Node refuses, and for every other input each
// member equals Node's. International hosts are no exception.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';

const MEMBERS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
                 'pathname', 'search', 'hash'];

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) {
      throw new Error(`bad argument ${argv[i]}`);
    }
    args[argv[i].slice(2)] = argv[i + 1];
  }
  if (!args.probe || !args.corpus) throw new Error('--probe and --corpus are required');
  return args;
}

function nodeParse(input) {
  try {
    const url = new URL(input);
    return Object.fromEntries(MEMBERS.map((m) => [m, url[m]]));
  } catch {
    return null;
  }
}

function loadCorpus(path) {
  const inputs = [];
  for (const group of JSON.parse(readFileSync(path, 'utf8'))) {
    for (const input of group.inputs) inputs.push({ source: `corpus/${group.group}`, input });
  }
  return inputs;
}

function loadTestdata(path) {
  if (!path || !existsSync(path)) {
    console.log(`note: conformance data not found at ${path}; its cases are skipped`);
    return [];
  }
  const inputs = [];
  for (const entry of JSON.parse(readFileSync(path, 'utf8'))) {
    if (typeof entry !== 'object') continue;
    if (entry.base === null || entry.base === undefined || nodeParse(entry.input) !== null) {
      inputs.push({ source: 'urltestdata', input: entry.input });
    }
  }
  return inputs;
}

function runProbe(probe, inputs) {
  // The probe reads JSON strings; lone surrogates become U+FFFD exactly as the URL constructor's
  // USVString conversion does.
  const stdin = inputs.map(({ input }) => JSON.stringify(input.toWellFormed())).join('\n') + '\n';
  const result = spawnSync(probe, ['parse', '--json-lines'], {
    input: stdin, encoding: 'utf8', maxBuffer: 1 << 28,
  });
  if (result.status !== 0) {
    throw new Error(`probe exited with ${result.status}: ${result.stderr}`);
  }
  const lines = result.stdout.split('\n').filter((l) => l.length > 0);
  if (lines.length !== inputs.length) {
    throw new Error(`probe answered ${lines.length} lines for ${inputs.length} inputs`);
  }
  return lines.map((l) => JSON.parse(l));
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const seen = new Set();
  const inputs = [...loadCorpus(args.corpus), ...loadTestdata(args.testdata)].filter(({ input }) => {
    if (seen.has(input)) return false;
    seen.add(input);
    return true;
  });
  const answers = runProbe(args.probe, inputs);

  let bothAccepted = 0;
  let bothRefused = 0;
  const disagreements = [];
  inputs.forEach(({ source, input }, i) => {
    const expected = nodeParse(input);
    const actual = answers[i];
    const shown = JSON.stringify(input);
    if (expected === null) {
      if (actual.failure === true) {
        bothRefused++;
      } else {
        disagreements.push(`${source} ${shown}: Node refuses, module gives ${actual.href}`);
      }
      return;
    }
    if (actual.failure === true) {
      disagreements.push(`${source} ${shown}: module refuses, Node gives ${expected.href}`);
      return;
    }
    const differing = MEMBERS.filter((m) => actual[m] !== expected[m]);
    if (differing.length === 0) {
      bothAccepted++;
    } else {
      disagreements.push(`${source} ${shown}: ` + differing.map(
          (m) => `${m} ${JSON.stringify(actual[m])} != Node ${JSON.stringify(expected[m])}`).join(', '));
    }
  });

  if (disagreements.length > 0) {
    console.log(`disagreements (${disagreements.length}):`);
    for (const line of disagreements) console.log(`  ${line}`);
  }
  console.log(`url differential: ${inputs.length} inputs compared, ${bothAccepted} agree, ` +
              `${bothRefused} refused by both, ${disagreements.length} disagreements`);
  process.exit(disagreements.length === 0 ? 0 : 1);
}

main();
