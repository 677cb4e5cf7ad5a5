// Drives terravel's viewer page in chromium: waits for the first tiles,
// switches layers, clicks a cell and checks the panel against the map file
// itself, and takes the docs' screenshots. Then, on the page of a
// `view --watch`, edits the painted bitmap and checks that the tiles that
// show the edit load anew soon after the rebuild's event, the others not,
// and that the view stays where it was.
//   node page_test.mjs CHROMIUM URL WORLD_FOLDER OUTDIR LIVE_URL LIVE_WORLD_FOLDER
import {createRequire} from 'node:module';
import {readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const puppeteer = require('puppeteer-core');
const [browserPath, url, worldDir, out, liveUrl, liveDir] = process.argv.slice(2);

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

// Paints a square of `side` pixels at (x, y) (from the top) of a 24-bit
// bottom-up bitmap in a colour found elsewhere in it; returns that colour.
function paintSquare(file, x, y, side) {
  const bmp = readFileSync(file);
  const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), height = bmp.readInt32LE(22);
  const stride = Math.ceil((width * 3) / 4) * 4;
  const at = (px, py) => offset + (height - 1 - py) * stride + px * 3;
  const here = bmp.readUIntLE(at(x, y), 3);
  let colour = here;
  for (let i = 0; colour === here && i < width * height; i += 97)
    colour = bmp.readUIntLE(at(i % width, Math.floor(i / width)), 3);
  assert.notEqual(colour, here, 'the bitmap holds another colour');
  for (let py = y; py < y + side; ++py)
    for (let px = x; px < x + side; ++px) bmp.writeUIntLE(colour, at(px, py), 3);
  writeFileSync(file, bmp);
  return colour;
}

// Watches for what must not happen on a page: errors, failed requests and
// error responses.
function watchFailures(page) {
  const failures = [];
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') failures.push(`console: ${m.text()}`);
  });
  // Leaflet cancels the tiles it no longer needs when the view changes.
  page.on('requestfailed', (r) => {
    if (r.failure()?.errorText !== 'net::ERR_ABORTED') failures.push(`request failed: ${r.url()}`);
  });
  // A why asked while the replay is busy is told to ask again (503).
  page.on('response', (r) => {
    if (r.status() >= 400 && !(r.status() === 503 && r.url().includes('/why/')))
      failures.push(`${r.status()}: ${r.url()}`);
  });
  return failures;
}

// The page of view --watch: an edit at cells (126, 100) to (131, 105) of the
// small world.
async function followsRebuilds(browser) {
  const page = await browser.newPage();
  const failures = watchFailures(page);
  await page.setViewport({width: 640, height: 400});
  await page.goto(liveUrl, {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
  await page.waitForFunction(() => document.getElementById('live').textContent === 'following the rebuilds',
      {timeout: 10000});
  // Zoom 2: a tile holds 64 x 64 cells; the edit lies in tiles (1, 1) and
  // (2, 1), and the view shows tiles far enough away to stay as they are.
  const view = await page.evaluate(() => {
    const v = window.terravelView;
    v.map.setView(v.toLatLng(160, 100), 2, {animate: false});
    const c = v.map.getCenter();
    return {lat: c.lat, lng: c.lng, zoom: v.map.getZoom()};
  });
  await tilesLoaded(page);
  // The panel of a cell of the edit, open.
  const point = await page.evaluate(() => {
    const v = window.terravelView;
    const p = v.map.latLngToContainerPoint(v.toLatLng(128.5, 102.5));
    const box = v.map.getContainer().getBoundingClientRect();
    return {x: box.left + p.x, y: box.top + p.y};
  });
  await page.mouse.click(point.x, point.y);
  await page.waitForFunction(() => document.getElementById('panel').dataset.cell === '128,102',
      {timeout: 10000});
  const tileSources = () => page.$$eval('img.leaflet-tile', (tiles) =>
    tiles.map((t) => new URL(t.src).pathname + new URL(t.src).search).sort());
  const before = await tileSources();
  assert.ok(before.includes('/tiles/world/2/1/1.png'), before.join(' '));
  assert.ok(before.includes('/tiles/world/2/3/1.png'), before.join(' '));

  const painted = paintSquare(path.join(liveDir, 'bmp/karte.bmp'), 126, 100, 6);
  await page.waitForFunction(() => document.body.dataset.version === '1', {timeout: 30000});
  await page.waitForFunction(() => window.terravelView.refresh.done > 0, {timeout: 5000});
  const refresh = await page.evaluate(() => window.terravelView.refresh);
  assert.ok(refresh.tiles > 0, 'tiles were refreshed');
  assert.ok(refresh.done - refresh.at < 1000,
      `the tiles took ${Math.round(refresh.done - refresh.at)} ms after the event`);
  const after = await tileSources();
  assert.ok(after.includes('/tiles/world/2/1/1.png?v=1'), after.join(' '));
  assert.ok(after.includes('/tiles/world/2/2/1.png?v=1'), after.join(' '));
  assert.ok(after.includes('/tiles/world/2/3/1.png'), after.join(' '));  // far away: as it was
  assert.equal(after.filter((t) => t.endsWith('?v=1')).length, refresh.tiles);
  assert.match(await page.$eval('#live', (e) => e.textContent),
      /^rebuilt \d\d:\d\d:\d\d: \d+ tiles?$/);
  const now = await page.evaluate(() => {
    const c = window.terravelView.map.getCenter();
    return {lat: c.lat, lng: c.lng, zoom: window.terravelView.map.getZoom()};
  });
  assert.deepEqual(now, view, 'the view stays where it was');
  const colour = '#' + painted.toString(16).toUpperCase().padStart(6, '0');
  await page.waitForFunction((c) => document.getElementById('cell-painted').textContent.startsWith(c),
      {timeout: 5000}, colour);
  assert.deepEqual(failures, []);
  console.log(`browser test: view --watch refreshed ${refresh.tiles} tile${refresh.tiles === 1 ? '' : 's'} ` +
      `${Math.round(refresh.done - refresh.at)} ms after the rebuild's event`);
}

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  const failures = watchFailures(page);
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

  assert.equal(await page.$eval('#live', (e) => e.hidden), true);  // no --watch: no stream
  assert.deepEqual(failures, []);
  console.log(`browser test: the page shows cell ${x}, ${y}: tile ${hex4(expected.tile)}, ` +
      `altitude ${expected.altitude}, ${items.length} items`);

  await followsRebuilds(browser);
} finally {
  await browser.close();
}
