// The page of `terravel view` from the server's start: ready (the page's
// controls set up) and its first tiles in, at 1280 x 800, RUNS times; the
// browser is started before the clock.
//   node viewer_page_ready.mjs CHROMIUM TERRAVEL WORLD RUNS
import {createRequire} from 'node:module';
import {spawn} from 'node:child_process';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const puppeteer = require('puppeteer-core');
const [browserPath, terravel, world, runs] = process.argv.slice(2);
const browser = await puppeteer.launch({executablePath: browserPath, headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage']});
const ready = [], tiles = [];
try {
  for (let run = 0; run < Number(runs); ++run) {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    const start = Date.now();
    const server = spawn(terravel, ['-C', world, 'view', '--port', '0'], {stdio: ['ignore', 'pipe', 'ignore']});
    const url = await new Promise((done) => server.stdout.once('data', (d) => done(String(d).trim())));
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForSelector('body[data-ready="yes"]');
    ready.push(Date.now() - start);
    await page.waitForFunction(() => {
      const all = [...document.querySelectorAll('img.leaflet-tile')];
      return all.length > 0 && all.every((t) => t.complete && t.naturalWidth > 0);
    });
    tiles.push(Date.now() - start);
    server.kill();
    await page.close();
  }
} finally {
  await browser.close();
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
console.log(`terravel view to the page ready, ${runs} runs (ms): ${ready.join(' ')}; median ${median(ready)} ms`);
console.log(`terravel view to its first tiles in (ms): ${tiles.join(' ')}; median ${median(tiles)} ms`);
