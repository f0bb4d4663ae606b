// Looks up addresses in an xdb file with ip2region's own JavaScript binding, the oracle that the
// tests hold the service's reader against: one line for each address of standard input, its region
// text, or "-" where the file has none.
//   node xdboracle.mjs BINDING_FOLDER FILE < ADDRESSES
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [binding, file] = process.argv.slice(2);
const xdb = await import(pathToFileURL(`${binding}/index.js`).href);
xdb.verifyFromFile(file);
const version = xdb.versionFromHeader(xdb.loadHeaderFromFile(file));
if (version === null) throw new Error(`${file}: the binding knows no such structure`);
const searcher = xdb.newWithBuffer(version, xdb.loadContentFromFile(file));
const answers = [];
for (const address of readFileSync(0, 'utf8').split('\n').filter((line) => line !== '')) {
    const region = await searcher.search(address);
    answers.push(region === '' ? '-' : region);
}
process.stdout.write(answers.map((answer) => `${answer}\n`).join(''));
