// Drives terravel's viewer page in chromium: waits for the first tiles,
// switches layers, clicks a cell and checks the panel against the map file
// itself, and takes the docs' screenshots. Then, on the page of a
// `view --watch`, edits the painted bitmap and checks that the tiles that
// show the edit load anew soon after the rebuild's event, the others not,
// and that the view stays where it was; then takes a table away and back,
// and checks the banner of the failed rebuild.
// Between them, the map maker's controls: the readout under the pointer, the
// address that keeps the view, go-to, keys, the legend's names and
// highlights, the block grid, the findings' markers and list, and the swipe
// of a `view --against`.
//   node page_test.mjs CHROMIUM URL WORLD_FOLDER OUTDIR LIVE_URL LIVE_WORLD_FOLDER AGAINST_URL TERRAVEL
import {createRequire} from 'node:module';
import {readFileSync, writeFileSync, renameSync} from 'node:fs';
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import assert from 'node:assert/strict';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const puppeteer = require('puppeteer-core');
const [browserPath, url, worldDir, out, liveUrl, liveDir, againstUrl, terravel, islandUrl, islandDir] =
    process.argv.slice(2);

// The cell's tile id and altitude as the map file holds them: blocks of
// 8 x 8 cells, a column of blocks as high as the map (512 blocks in a map of
// the default size), 196 bytes a block, 4 before the cells.
function mapCell(map, x, y, blocksPerColumn = 512) {
  const block = Math.floor(x / 8) * blocksPerColumn + Math.floor(y / 8);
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
  // The browser tells of every answer that is not a success, the why's "ask
  // again" (503) too.
  page.on('console', (m) => {
    const busy = m.text().includes('status of 503') && (m.location()?.url || '').includes('/why/');
    if (m.type() === 'error' && !busy) failures.push(`console: ${m.text()} (${m.location()?.url})`);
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
      {timeout: 10000}).catch(async (e) => {
    console.log(await page.evaluate((px, py) => JSON.stringify({cell: document.getElementById('panel').dataset.cell, hash: location.hash,
      at: document.elementFromPoint(px, py).outerHTML.slice(0, 200)}), point.x, point.y));
    throw e;
  });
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
  // A table that cannot be opened: the banner names it and the page keeps
  // the world; the table back, the banner goes. (How soon is measured, not
  // asserted: the watch's settling and the failed compile take their time.)
  const table = path.join(liveDir, 'scripts/texture_area.txt');
  const broken = Date.now();
  renameSync(table, table + '.away');
  await page.waitForSelector('#banner:not([hidden])', {timeout: 10000});
  const shownAfter = Date.now() - broken;
  assert.match(await page.$eval('#banner', (e) => e.textContent),
      /^The last rebuild failed: scripts\/texture_area\.txt: cannot be opened/);
  assert.equal(await page.$eval('#banner code', (e) => e.textContent), 'scripts/texture_area.txt');
  await page.screenshot({path: path.join(out, 'viewer-banner.png')});
  renameSync(table + '.away', table);
  await page.waitForSelector('#banner[hidden]', {timeout: 10000});
  assert.deepEqual(failures, []);
  console.log(`browser test: the banner of a failed rebuild came ${shownAfter} ms after the table went`);
  console.log(`browser test: view --watch refreshed ${refresh.tiles} tile${refresh.tiles === 1 ? '' : 's'} ` +
      `${Math.round(refresh.done - refresh.at)} ms after the rebuild's event`);
}


// The container point of the middle of cell (x, y), in page coordinates.
const cellPoint = (page, x, y) => page.evaluate((cx, cy) => {
  const v = window.terravelView;
  const p = v.map.latLngToContainerPoint(v.toLatLng(cx + 0.5, cy + 0.5));
  const box = v.map.getContainer().getBoundingClientRect();
  return {x: box.left + p.x, y: box.top + p.y};
}, x, y);
const viewOf = (page) => page.evaluate(() => {
  const v = window.terravelView;
  const c = v.map.project(v.map.getCenter(), 0);
  return {x: c.x, y: c.y, zoom: v.map.getZoom(), layers: document.body.dataset.layers,
    cell: document.getElementById('panel').dataset.cell || null};
});
const setView = (page, x, y, zoom) => page.evaluate((cx, cy, z) => {
  const v = window.terravelView;
  v.map.setView(v.toLatLng(cx, cy), z, {animate: false});
}, x, y, zoom);

// The first view, the readout, the address, go-to, keys, the grid, the legend.
async function mapMakersControls(browser, page) {
  const map = readFileSync(path.join(worldDir, 'world.map'));

  // Under the pointer, at two zooms: the cell and what the map file holds.
  for (const [x, y, zoom] of [[3042, 1962, 3], [1200, 800, 1]]) {
    await setView(page, x + 0.5, y + 0.5, zoom);
    const p = await cellPoint(page, x, y);
    await page.mouse.move(p.x - 3, p.y - 3);
    await page.mouse.move(p.x, p.y);
    await page.waitForFunction((want) => document.getElementById('readout').dataset.cell === want,
        {timeout: 10000}, `${x}/${y}`).catch(async (e) => {
      console.log(await page.evaluate((px, py) => JSON.stringify({panel: document.getElementById('panel').hidden,
        r: document.getElementById('readout').outerHTML, at: document.elementFromPoint(px, py).outerHTML.slice(0, 200)}), p.x, p.y));
      throw e;
    });
    const text = await page.$eval('#readout', (e) => e.textContent);
    const expected = mapCell(map, x, y);
    assert.ok(text.startsWith(`${x}, ${y} `), text);
    assert.ok(text.includes(`tile ${hex4(expected.tile)}`), text);
    assert.ok(text.includes(`altitude ${expected.altitude}`), text);
    assert.match(text, /painted #[0-9A-F]{6} \S/);
  }
  // The scale: a round number of cells.
  assert.match(await page.$eval('#scale-text', (e) => e.textContent), /^\d+ cells?$/);

  // Go to a cell: it lies in the middle, its panel open.
  await page.focus('#goto');
  await page.keyboard.type('2500 1500');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('panel').dataset.cell === '2500,1500', {timeout: 10000});
  let now = await viewOf(page);
  assert.ok(Math.abs(now.x - 2500.5) < 1 && Math.abs(now.y - 1500.5) < 1, JSON.stringify(now));

  // Keys: the arrows pan, + zooms in a whole step, b the block grid.
  await page.$eval('#goto', (e) => e.blur());
  await page.focus('#map');
  await page.keyboard.press('ArrowRight');
  await new Promise((done) => setTimeout(done, 400));
  const panned = await viewOf(page);
  assert.ok(panned.x > now.x, `${panned.x} after ${now.x}`);
  await page.keyboard.press('Equal');
  await page.waitForFunction((z) => window.terravelView.map.getZoom() === z, {timeout: 5000}, Math.min(3, now.zoom + 1));
  await page.keyboard.press('b');
  assert.equal(await page.$eval('body', (b) => b.dataset.grid), 'on');
  await page.waitForFunction(() => document.querySelectorAll('canvas.leaflet-tile').length > 0, {timeout: 5000});

  // The address keeps the view: a new page of it opens the same place.
  await chooseLayer(page, 'Altitudes');
  await setView(page, 4000.5, 1000.5, 1);
  await new Promise((done) => setTimeout(done, 300));
  now = await viewOf(page);
  const link = page.url();
  assert.match(link, /#.*layer=altitude/);
  const again = await browser.newPage();
  const failures = watchFailures(again);
  await again.setViewport({width: 640, height: 400});
  await again.goto(link, {waitUntil: 'load'});
  await again.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
  await again.waitForFunction(() => document.getElementById('panel').dataset.cell === '2500,1500', {timeout: 10000});
  const opened = await viewOf(again);
  assert.ok(Math.abs(opened.x - now.x) < 0.5 && Math.abs(opened.y - now.y) < 0.5, JSON.stringify([opened, now]));
  assert.equal(opened.zoom, now.zoom);
  assert.equal(opened.layers, now.layers);
  assert.equal(await again.$eval('body', (b) => b.dataset.grid), 'on');
  await tilesLoaded(again);
  assert.deepEqual(failures, []);
  await again.close();
  await page.keyboard.press('b');
  await page.keyboard.press('Escape');
  await chooseLayer(page, 'World (shaded)');

  // The legend names the colours as palette does; a click highlights one.
  const palette = execFileSync(terravel, ['palette', '--format', 'txt', '--output', '-'], {cwd: worldDir}).toString();
  const names = [...palette.matchAll(/^; (.*) \(group -?\d+\)$/gm)].map((m) => m[1]);
  assert.ok(names.length > 5, palette);
  await page.click('#terrain summary');
  const legendNames = await page.$$eval('#legend .entry', (l) => l.map((e) => e.textContent));
  assert.deepEqual(legendNames, names);
  await page.click('#legend .entry');
  await page.waitForFunction(() => [...document.querySelectorAll('img.leaflet-tile')]
    .some((t) => t.src.includes('/mark/world/') && t.complete), {timeout: 10000});
  assert.equal(await page.$$eval('#legend .entry.on', (l) => l.length), 1);
  await setView(page, 1750, 1100, 1);
  await tilesLoaded(page);
  await page.screenshot({path: path.join(out, 'viewer-legend.png')});
  await page.click('#legend .entry.on');
  assert.equal(await page.$$eval('#legend .entry.on', (l) => l.length), 0);
  await page.click('#terrain summary');

  // The altitude ramp's ticks follow the world's range.
  await chooseLayer(page, 'Altitudes');
  const range = await page.evaluate(() => fetch('/world.json').then((r) => r.json()).then((w) => w.altitude_range));
  const ticks = await page.$$eval('#legend .tick', (l) => l.map((e) => Number(e.textContent)));
  assert.equal(ticks[0], range[0]);
  assert.equal(ticks[ticks.length - 1], range[1]);
  assert.ok(ticks.length > 3 && ticks.every((t, i) => i === 0 || t > ticks[i - 1]), ticks.join(' '));
  await chooseLayer(page, 'World (shaded)');
  console.log(`browser test: the readout, the address, go-to, keys, the grid and ${names.length} legend names`);
}

// Every place of every finding is marked; the list walks them.
async function walkFindings(page) {
  await page.waitForSelector('body[data-findings]', {timeout: 60000});
  await page.evaluate(() => window.terravelView.map.fitBounds(window.terravelView.map.options.maxBounds.pad(-0.2), {animate: false}));
  await chooseLayer(page, 'Check findings');
  const marks = await page.evaluate(() => window.terravelView.findingMarks);
  const findings = await page.evaluate(() => fetch('/findings.json').then((r) => r.json()));
  const places = findings.reduce((n, f) => n + f.places.length, 0);
  const onePixel = findings.find((f) => f.code === 'B004');
  assert.ok(onePixel && onePixel.places.length > 5, 'every one-pixel error has its place');
  assert.equal(marks.places, places);
  assert.equal(marks.marked, places);
  assert.ok(marks.markers > 0 && marks.markers < places, JSON.stringify(marks));  // grouped
  assert.match(await page.$eval('#findings-codes', (e) => e.textContent), /B004 ×1 \(\d+ places\)/);
  await page.screenshot({path: path.join(out, 'viewer-findings.png')});
  // A click on the finding in the list: the view goes to its first place,
  // a second to the next; at the closest zoom each place is its own marker.
  await page.click('#findings summary');
  const index = findings.indexOf(onePixel);
  for (const [x, y] of onePixel.places.slice(0, 2)) {
    await page.click(`#findings-list li[data-index="${index}"]`);
    await page.waitForFunction((want) => document.getElementById('panel').dataset.cell === want,
        {timeout: 10000}, `${x},${y}`);
    const at = await viewOf(page);
    assert.ok(Math.abs(at.x - x - 0.5) < 1 && Math.abs(at.y - y - 0.5) < 1, JSON.stringify([at, x, y]));
  }
  await page.evaluate(() => window.terravelView.map.setZoom(3, {animate: false}));
  await page.waitForFunction(() => window.terravelView.map.getZoom() === 3);
  const close = await page.evaluate(() => window.terravelView.findingMarks);
  assert.equal(close.marked, places);
  await page.click('#findings summary');
  await page.keyboard.press('Escape');
  await chooseLayer(page, 'Check findings');
  console.log(`browser test: ${places} places of ${findings.length} findings marked, ${marks.markers} markers at the whole map`);
}

// view --against: the swipe shows the older world left of its line and this
// one right of it; the Changes' opacity and counts.
async function swipesBetweenWorlds(browser) {
  const page = await browser.newPage();
  const failures = watchFailures(page);
  await page.setViewport({width: 640, height: 400});
  await page.goto(againstUrl + '#x=1750&y=1100&z=1&layer=world&over=diff', {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
  await page.waitForSelector('#compare:not([hidden])');
  await page.waitForSelector('#diff-counts', {timeout: 20000});
  assert.match(await page.$eval('#diff-counts', (e) => e.textContent), /^[1-9]\d* tiles, \d+ altitudes, /);
  await page.click('#swipe-toggle');
  await tilesLoaded(page);
  const shown = await page.evaluate(() => {
    const tiles = [...document.querySelectorAll('img.leaflet-tile')].filter((t) => t.complete && t.naturalWidth);
    const pane = window.terravelView.map.getPane('before');
    return {before: tiles.filter((t) => t.src.includes('/tiles/before/')).length,
      world: tiles.filter((t) => t.src.includes('/tiles/world/')).length, clip: pane.style.clip};
  });
  assert.ok(shown.before > 0 && shown.world > 0, JSON.stringify(shown));
  assert.match(shown.clip, /^rect\(/);
  const opacity = await page.evaluate(() => {
    const slider = document.getElementById('diff-opacity');
    slider.value = '40';
    slider.dispatchEvent(new Event('input'));
    const diff = [...document.querySelectorAll('img.leaflet-tile')].find((t) => t.src.includes('/tiles/diff/'));
    return diff.closest('.leaflet-layer').style.opacity;
  });
  assert.equal(opacity, '0.4');
  await page.screenshot({path: path.join(out, 'viewer-swipe.png')});
  assert.deepEqual(failures, []);
  await page.close();
  console.log(`browser test: the swipe shows ${shown.before} tiles of the older world beside ${shown.world} of this one`);
}

// A world of 2304 x 1600 cells: the first view fits it, and the readout under
// the pointer names its cells as its map file holds them.
async function islandWorld(browser) {
  const page = await browser.newPage();
  const failures = watchFailures(page);
  await page.setViewport({width: 640, height: 400});
  await page.goto(islandUrl, {waitUntil: 'load'});
  await page.waitForSelector('body[data-ready="yes"]', {timeout: 20000});
  await tilesLoaded(page);
  const fits = await page.evaluate(() => {
    const v = window.terravelView;
    const size = v.map.getSize(), scale = Math.pow(2, v.map.getZoom());
    return Math.max((2304 * scale) / size.x, (1600 * scale) / size.y);
  });
  assert.ok(fits > 0.97 && fits <= 1.001, `the island's first view fills ${fits} of the window`);
  const map = readFileSync(path.join(islandDir, 'world.map'));
  assert.equal(map.length, (2304 / 8) * (1600 / 8) * 196);
  const [x, y] = [1150, 800];
  await setView(page, x + 0.5, y + 0.5, 2);
  await tilesLoaded(page);
  const p = await cellPoint(page, x, y);
  await page.mouse.move(p.x - 3, p.y - 3);
  await page.mouse.move(p.x, p.y);
  await page.waitForFunction((want) => document.getElementById('readout').dataset.cell === want,
      {timeout: 10000}, `${x}/${y}`);
  const text = await page.$eval('#readout', (e) => e.textContent);
  const expected = mapCell(map, x, y, 1600 / 8);
  assert.ok(text.includes(`tile ${hex4(expected.tile)}`), text);
  assert.ok(text.includes(`altitude ${expected.altitude}`), text);
  assert.deepEqual(failures, []);
  await page.close();
  console.log(`browser test: the 2304 x 1600 world fits the window; cell ${x}, ${y} reads ${text}`);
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
  const firstView = await page.evaluate(() => {
    const v = window.terravelView;
    const size = v.map.getSize(), scale = Math.pow(2, v.map.getZoom());
    return Math.max((6144 * scale) / size.x, (4096 * scale) / size.y);
  });
  assert.ok(firstView > 0.97 && firstView <= 1.001, `the first view fills ${firstView} of the window`);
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
  // Each item by its tile id and the words of its record in items.txt.
  const shownItems = await page.$$eval('#cell-items li', (l) => l.map((e) => e.textContent));
  assert.equal(shownItems.length, items.length);
  items.forEach((it, i) => {
    assert.ok(shownItems[i].startsWith(hex4(it.tile) + ' '), shownItems[i]);
    assert.ok(shownItems[i].endsWith(` at height ${it.z}` + (it.hue ? `, hue ${it.hue}` : '')), shownItems[i]);
  });
  assert.ok(shownItems.some((t) => /^0x0E20 lone tree/.test(t)), shownItems.join(' | '));
  assert.match(await page.$eval('#cell-group', (e) => e.textContent), /^\d+ \(.+\)$/);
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
  console.log(`browser test: the page shows cell ${x}, ${y}: tile ${hex4(expected.tile)}, ` +
      `altitude ${expected.altitude}, ${items.length} items`);
  await page.keyboard.press('Escape');

  await mapMakersControls(browser, page);
  await walkFindings(page);
  assert.deepEqual(failures, []);
  await swipesBetweenWorlds(browser);
  await islandWorld(browser);
  await followsRebuilds(browser);
} finally {
  await browser.close();
}
