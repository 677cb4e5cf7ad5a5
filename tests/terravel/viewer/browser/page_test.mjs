// Drives terravel's viewer page in chromium: waits for the first tiles,
// switches layers, clicks a cell and checks the panel against the map file
// itself, and takes the docs' screenshots.
//   node page_test.mjs CHROMIUM URL WORLD_FOLDER OUTDIR
import {createRequire} from 'node:module';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const puppeteer = require('puppeteer-core');
const [browserPath, url, worldDir, out] = process.argv.slice(2);

// The cell's tile id and altitude as the map file holds them: blocks of
// 8 x 8 cells, 512 blocks a column, 196 bytes a block, 4 before the cells.
function mapCell(map, x, y) {
  const block = Math.floor(x / 8) * 512 + Math.floor(y / 8);
  const at = block * 196 + 4 + ((y % 8) * 8 + (x % 8)) * 3;
  const z = map[at + 2];
  return {tile: map[at] | (map[at + 1] << 8), altitude: z > 127 ? z - 256 : z};
}

// Every tile in view loaded, and faded in (Leaflet fades tiles in over 0.2 s).
// The items of a cell as the statics files hold them: an index entry of 12
// bytes a block (offset, length), records of 7 bytes (tile, x and y in the
// block, height, hue).
function staticsCell(index, data, x, y) {
  const block = Math.floor(x / 8) * 512 + Math.floor(y / 8);
  const offset = index.readUInt32LE(block * 12), length = index.readUInt32LE(block * 12 + 4);
  const items = [];
  if (length === 0xFFFFFFFF) return items;
  for (let at = offset; at < offset + length; at += 7) {
    if (data[at + 2] !== x % 8 || data[at + 3] !== y % 8) continue;
    items.push({tile: data.readUInt16LE(at), z: data.readInt8(at + 4), hue: data.readUInt16LE(at + 5)});
  }
  return items;
}

const hex4 = (n) => '0x' + n.toString(16).toUpperCase().padStart(4, '0');

const tilesLoaded = async (page) => {
  await page.waitForFunction(() => {
    const tiles = [...document.querySelectorAll('img.leaflet-tile')];
    return tiles.length > 0 && tiles.every((t) => t.complete && t.naturalWidth > 0) &&
        document.querySelectorAll('.leaflet-tile-container img:not(.leaflet-tile-loaded)').length === 0;
  }, {timeout: 20000});
  await new Promise((done) => setTimeout(done, 500));
};

async function chooseLayer(page, name) {
  const labels = await page.$$('.leaflet-control-layers label');
  for (const label of labels) {
    if ((await label.evaluate((l) => l.textContent.trim())) === name) {
      await label.click();
      return;
    }
  }
  throw new Error(`no layer named ${name}`);
}

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  // Leaflet cancels the tiles it no longer needs when the view changes.
  page.on('requestfailed', (r) => {
    if (r.failure()?.errorText !== 'net::ERR_ABORTED') failures.push(`request failed: ${r.url()}`);
  });
  // A why asked while the replay is busy is told to ask again (503).
  page.on('response', (r) => {
    if (r.status() >= 400 && !(r.status() === 503 && r.url().includes('/why/')))
      failures.push(`${r.status()}: ${r.url()}`);
  });
  await page.setViewport({width: 640, height: 400});
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
  await tilesLoaded(page);
  await page.waitForSelector('#findings:not([hidden])', {timeout: 30000});
  // The docs' pictures are close-ups: two screen pixels a cell keep them small.
  const closeUp = (cx, cy, zoom) => page.evaluate((x, y, z) => {
    const v = window.terravelView;
    v.map.setView(v.toLatLng(x, y), z, {animate: false});
  }, cx, cy, zoom);
  await closeUp(1750, 1100, 1);
  await tilesLoaded(page);
  await page.screenshot({path: path.join(out, 'viewer-world.png')});

  await chooseLayer(page, 'Altitudes');
  await tilesLoaded(page);
  assert.match(await page.$eval('body', (b) => b.dataset.layers), /Altitudes/);
  assert.match(await page.$eval('#legend', (l) => l.textContent), /Altitude/);
  await page.screenshot({path: path.join(out, 'viewer-altitude.png')});

  await chooseLayer(page, 'Painted karte.bmp');
  await chooseLayer(page, 'Item density');
  await tilesLoaded(page);
  assert.match(await page.$eval('body', (b) => b.dataset.layers), /Item density/);
  await chooseLayer(page, 'Item density');
  await chooseLayer(page, 'World (shaded)');

  // A cell near the middle of the map with three items on it, close up; a
  // click in the middle of it.
  const [x, y] = [3042, 1962];
  const point = await page.evaluate(async (cx, cy) => {
    const v = window.terravelView;
    v.map.setView(v.toLatLng(cx + 0.5, cy + 0.5), 3, {animate: false});
    const p = v.map.latLngToContainerPoint(v.toLatLng(cx + 0.5, cy + 0.5));
    const box = v.map.getContainer().getBoundingClientRect();
    return {x: box.left + p.x, y: box.top + p.y};
  }, x, y);
  await tilesLoaded(page);
  await page.mouse.click(point.x, point.y);
  await page.waitForFunction((want) => document.getElementById('panel').dataset.cell === want,
      {timeout: 10000}, `${x},${y}`);
  const expected = mapCell(readFileSync(path.join(worldDir, 'world.map')), x, y);
  const items = staticsCell(readFileSync(path.join(worldDir, 'statics.idx')),
      readFileSync(path.join(worldDir, 'statics.dat')), x, y);
  assert.equal(await page.$eval('#cell-xy', (e) => e.textContent), `${x}, ${y}`);
  assert.equal(await page.$eval('#cell-tile', (e) => e.textContent), hex4(expected.tile));
  assert.equal(await page.$eval('#cell-altitude', (e) => e.textContent), String(expected.altitude));
  assert.match(await page.$eval('#cell-block', (e) => e.textContent), /^380, 245 /);
  assert.ok(items.length > 0, 'the example world has items on the cell');
  assert.deepEqual(await page.$$eval('#cell-items li', (l) => l.map((e) => e.textContent)),
      items.map((it) => `${hex4(it.tile)} at height ${it.z}` + (it.hue ? `, hue ${it.hue}` : '')));
  // Why: "explaining..." and then explain's steps, each rule as FILE:LINE.
  await page.waitForSelector('#cell-why[data-state="done"]', {timeout: 60000});
  const why = await page.$eval('#cell-why', (e) => e.textContent);
  const places = await page.$$eval('#cell-why .why-place', (l) => l.map((e) => e.textContent));
  assert.ok(places.some((p) => /^scripts\/color_(area|coast)\.txt:\d+$/.test(p)), why);
  assert.ok(places.some((p) => /^scripts\/texture_area\.txt:\d+$/.test(p)), why);
  assert.match(why, /colour conversion/);
  for (const it of items) assert.ok(why.includes(`item ${hex4(it.tile)}`), `${hex4(it.tile)}: ${why}`);
  assert.match(await page.$eval('#cell-why .why-place', (e) => e.title),
      new RegExp(`^${worldDir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/scripts/`));
  await page.screenshot({path: path.join(out, 'viewer-panel.png')});
  await page.$eval('#cell-why', (e) => e.scrollIntoView());
  await page.screenshot({path: path.join(out, 'viewer-why.png')});

  assert.deepEqual(failures, []);
  console.log(`browser test: the page shows cell ${x}, ${y}: tile ${hex4(expected.tile)}, ` +
      `altitude ${expected.altitude}, ${items.length} items`);
} finally {
  await browser.close();
}
