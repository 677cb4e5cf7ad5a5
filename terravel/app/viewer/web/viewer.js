// terravel view: the page. Cells are pixels at zoom 0 of Leaflet's simple
// coordinates; project(latlng, 0) gives the cell.
'use strict';

(async function () {
  const world = await (await fetch('/world.json')).json();
  const map = L.map('map', {
    crs: L.CRS.Simple,
    minZoom: world.min_zoom,
    maxZoom: world.max_zoom,
    zoomSnap: 1,
    attributionControl: false,
  });
  const toLatLng = (x, y) => map.unproject([x, y], 0);
  const bounds = L.latLngBounds(toLatLng(0, world.height), toLatLng(world.width, 0));
  map.setMaxBounds(bounds.pad(0.25));

  // With view --watch: the version of the world served, and the count of the
  // page's refreshes, which goes into the tiles' URLs so that the browser never
  // shows a tile it holds from before (the server keeps its tiles by their path
  // alone).
  let version = world.live ? world.live.version : 0;
  let refreshes = 0;
  const tileUrl = (layer, c) =>
    `/tiles/${layer}/${c.z}/${c.x}/${c.y}.png` + (refreshes ? `?v=${refreshes}` : '');
  const VersionedTiles = L.TileLayer.extend({
    getTileUrl(coords) {
      return tileUrl(this.options.layer, {x: coords.x, y: coords.y, z: this._getZoomForUrl()});
    },
  });
  const tileLayers = [];
  const tiles = (layer, extra) => {
    const t = new VersionedTiles('', Object.assign({
      layer: layer, tileSize: world.tile_size, minZoom: world.min_zoom, maxZoom: world.max_zoom,
      noWrap: true, bounds: bounds, keepBuffer: 1,
    }, extra || {}));
    tileLayers.push(t);
    return t;
  };

  const bases = {'World (shaded)': tiles('world')};
  if (world.layers.painted) bases['Painted karte.bmp'] = tiles('painted');
  bases['Altitudes'] = tiles('altitude');
  const overlays = {};
  if (world.layers.items) overlays['Item density'] = tiles('items');
  if (world.layers.diff) overlays['Changes'] = tiles('diff');
  const findingMarkers = L.layerGroup();
  overlays['Check findings'] = findingMarkers;
  bases['World (shaded)'].addTo(map);
  L.control.layers(bases, overlays, {collapsed: false}).addTo(map);
  map.fitBounds(bounds);

  // Which layers are shown, for the legend and for tests.
  const shown = new Set(['World (shaded)']);
  const esc = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  const legend = document.getElementById('legend');
  const rampRow = (title, stops, unit) => {
    const min = stops[0][0], max = stops[stops.length - 1][0];
    const gradient = stops.map(([v, c]) => `${c} ${((v - min) / (max - min)) * 100}%`).join(', ');
    return `<h4>${title}</h4><div class="ramp" style="background: linear-gradient(to right, ${gradient})"></div>` +
        `<div class="ends"><span>${min}${unit}</span><span>${max}${unit}</span></div>`;
  };
  const updateLegend = () => {
    let html = '';
    if (shown.has('Altitudes')) html += rampRow('Altitude', world.legends.altitude, '');
    if (shown.has('World (shaded)')) html += '<h4>World</h4><div class="muted">tile colours, lit from the north-west</div>';
    if (shown.has('Painted karte.bmp')) html += '<h4>Painted</h4><div class="muted">bmp/karte.bmp as painted</div>';
    if (shown.has('Item density')) html += rampRow('Items per cell', world.legends.items, '+');
    if (shown.has('Changes')) {
      html += `<h4>Changes against ${esc(world.diff.against)}</h4>`;
      for (const [what, colour] of world.legends.diff)
        html += `<div><span class="swatch" style="background:${colour}"></span>${what}</div>`;
      html += `<div class="muted">${world.diff.tiles} tiles, ${world.diff.altitudes} altitudes, ` +
          `${world.diff.items === null ? 'items not compared' : world.diff.items + ' item lists'}</div>`;
    }
    if (shown.has('Check findings')) html += '<h4>Check findings</h4><div><span class="swatch" style="background:#e03030"></span>a cell a finding names</div>';
    legend.innerHTML = html;
    document.body.dataset.layers = [...shown].sort().join(',');
  };
  map.on('baselayerchange', (e) => {
    for (const name of Object.keys(bases)) shown.delete(name);
    shown.add(e.name);
    updateLegend();
  });
  map.on('overlayadd', (e) => { shown.add(e.name); updateLegend(); });
  map.on('overlayremove', (e) => { shown.delete(e.name); updateLegend(); });
  updateLegend();

  // check's findings: markers where a finding names cells, and the whole list.
  const loadFindings = () => fetch('/findings.json').then((r) => r.json()).then((findings) => {
    const list = document.getElementById('findings-list');
    list.textContent = '';
    findingMarkers.clearLayers();
    for (const f of findings) {
      const item = document.createElement('li');
      item.textContent = f.text;
      list.appendChild(item);
      for (const [x, y] of f.places) {
        L.circleMarker(toLatLng(x + 0.5, y + 0.5), {radius: 6, color: '#e03030', weight: 2})
            .bindPopup(document.createTextNode(f.text)).addTo(findingMarkers);
      }
    }
    document.getElementById('findings-summary').textContent =
        `check: ${findings.length} finding${findings.length === 1 ? '' : 's'}`;
    document.getElementById('findings').hidden = false;
  });
  loadFindings();

  // A click on a cell: what it holds.
  const panel = document.getElementById('panel');
  const field = (id, text) => { document.getElementById(id).textContent = text; };
  let highlight = null;
  document.getElementById('panel-close').addEventListener('click', () => {
    panel.hidden = true;
    if (highlight) highlight.remove();
  });
  const showCell = (cell) => {
    field('cell-title', `Cell ${cell.x}, ${cell.y}`);
    field('cell-xy', `${cell.x}, ${cell.y}`);
    field('cell-block', `${cell.block.x}, ${cell.block.y} (number ${cell.block.number})`);
    const painted = document.getElementById('cell-painted');
    painted.textContent = '';
    if (cell.painted) {
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = cell.painted.colour;
      painted.append(swatch, `${cell.painted.colour}, ` +
          (cell.painted.group === null ? 'no colour table names it' : `group ${cell.painted.group}`));
    } else {
      painted.textContent = 'karte.bmp not read';
    }
    field('cell-tile', cell.tile);
    field('cell-altitude', String(cell.altitude));
    const changed = cell.changed === null ? 'no world to compare with' :
        ['tile', 'altitude', 'items'].filter((w, i) => cell.changed & (1 << i)).join(', ') || 'nothing';
    field('cell-changed', changed);
    const items = document.getElementById('cell-items');
    items.textContent = '';
    if (cell.items === null) items.textContent = 'the world holds no items';
    for (const it of cell.items || []) {
      const li = document.createElement('li');
      li.textContent = `${it.tile} at height ${it.z}` + (it.hue ? `, hue ${it.hue}` : '');
      items.appendChild(li);
    }
    if (cell.items && cell.items.length === 0) items.textContent = 'none';
    panel.hidden = false;
    panel.dataset.cell = `${cell.x},${cell.y}`;
    if (cell.why) showWhy(cell.why); else askWhy(cell.x, cell.y);
  };
  // Why: explain's steps, each rule as FILE:LINE (a click copies the table's
  // absolute path and line, for an editor: a web page may not open file: links).
  const why = document.getElementById('cell-why');
  const showWhy = (answer) => {
    why.textContent = '';
    why.dataset.state = 'done';
    if (answer.error) {
      why.textContent = `cannot explain: ${answer.error}`;
      return;
    }
    for (const note of answer.notes) {
      const p = document.createElement('p');
      p.className = 'why-note';
      p.textContent = note;
      why.appendChild(p);
    }
    const e = answer.explanation;
    if (!e.inside) {
      const p = document.createElement('p');
      p.textContent = 'outside the rectangle the last compile worked on';
      why.appendChild(p);
    }
    const place = (file, line) => {
      const code = document.createElement('code');
      code.className = 'why-place';
      code.textContent = line === null ? file : `${file}:${line}`;
      const full = `${answer.root}/${code.textContent}`;
      code.title = `${full} (click to copy)`;
      code.addEventListener('click', () => navigator.clipboard && navigator.clipboard.writeText(full));
      return code;
    };
    let list = null, stage = null;
    for (const s of e.steps) {
      if (s.stage !== stage) {
        stage = s.stage;
        const h = document.createElement('h4');
        h.textContent = s.stage_name;
        list = document.createElement('ul');
        why.append(h, list);
      }
      const li = document.createElement('li');
      li.className = 'why-step';
      if (s.file !== null) li.append(place(s.file, s.line), ': ');
      li.append(s.what);
      if (s.record !== null) {
        const rec = document.createElement('div');
        rec.className = 'why-record';
        rec.textContent = s.record;
        li.appendChild(rec);
      }
      if (s.group !== null) {
        const g = document.createElement('div');
        g.className = 'why-record';
        g.append('group: ', place(s.group.file, s.group.line));
        li.appendChild(g);
      }
      list.appendChild(li);
    }
    if (e.steps.length === 0 && e.inside) why.append('no stage changed this cell');
  };
  const askWhy = async (x, y) => {
    const key = `${x},${y}`;
    why.textContent = 'explaining\u2026';
    why.dataset.state = 'waiting';
    for (let tries = 0; tries < 60 && panel.dataset.cell === key; ++tries) {
      const answer = await fetch(`/why/${x}/${y}`);
      if (panel.dataset.cell !== key) return;
      if (answer.ok) return showWhy(await answer.json());
      if (answer.status !== 503) break;
      await new Promise((done) => setTimeout(done, 1000));
    }
    if (panel.dataset.cell === key) {
      why.textContent = 'cannot explain this cell now';
      why.dataset.state = 'done';
    }
  };
  map.on('click', async (e) => {
    const p = map.project(e.latlng, 0);
    const x = Math.floor(p.x), y = Math.floor(p.y);
    if (x < 0 || y < 0 || x >= world.width || y >= world.height) return;
    const answer = await fetch(`/cell/${x}/${y}`);
    if (!answer.ok) return;
    showCell(await answer.json());
    if (highlight) highlight.remove();
    highlight = L.rectangle([toLatLng(x, y + 1), toLatLng(x + 1, y)],
        {color: '#ffee00', weight: 2, fill: false, interactive: false}).addTo(map);
  });

  window.terravelView = {map, toLatLng, ready: true};
  if (world.live) followRebuilds();
  document.body.dataset.ready = 'yes';

  // view --watch: after each rebuild the server names the tiles that changed;
  // those on the page load anew in place (the old picture stays until the new
  // one is there), the rest of the page and its view stay as they are.
  function followRebuilds() {
    const status = document.getElementById('live');
    const say = (text) => { status.textContent = text; status.hidden = false; };
    const inRanges = (ranges, c) => ranges.some(([z, x0, y0, x1, y1]) =>
      c.z === z && c.x >= x0 && c.x < x1 && c.y >= y0 && c.y < y1);
    const inCells = (cells, x, y) => cells.some(([x0, y0, x1, y1]) =>
      x >= x0 && x < x1 && y >= y0 && y < y1);
    // The last refresh, for tests: when its event came, its tiles, how many are in.
    const refresh = window.terravelView.refresh = {version, at: 0, tiles: 0, loaded: 0, done: 0};
    const tileIn = (of) => () => {
      if (of !== refreshes) return;
      refresh.loaded += 1;
      if (refresh.loaded === refresh.tiles) refresh.done = performance.now();
    };
    // The tiles on the page that `ranges` holds (null: all of them).
    const reload = (ranges) => {
      let count = 0;
      for (const layer of tileLayers) {
        if (!map.hasLayer(layer)) continue;
        for (const tile of Object.values(layer._tiles)) {
          if (ranges && !inRanges(ranges, tile.coords)) continue;
          count += 1;
          const url = tileUrl(layer.options.layer, tile.coords), old = tile.el;
          if (!tile.loaded) {  // still loading: Leaflet takes the new address
            old.addEventListener('load', tileIn(refreshes), {once: true});
            old.src = url;
            continue;
          }
          const img = new Image();
          const counted = tileIn(refreshes);
          img.onload = () => {
            counted();
            if (tile.el !== old || !old.parentNode) return;  // gone meanwhile
            img.className = old.className;
            img.style.cssText = old.style.cssText;
            img.alt = '';
            img.setAttribute('role', 'presentation');
            old.replaceWith(img);
            tile.el = img;
          };
          img.src = url;
        }
      }
      return count;
    };
    // tiles and cells null: what changed is not known, everything is refreshed.
    const rebuilt = (tiles, cells) => {
      refreshes += 1;
      Object.assign(refresh, {version, at: performance.now(), tiles: 0, loaded: 0, done: 0});
      refresh.tiles = reload(tiles);
      if (refresh.tiles === 0) refresh.done = refresh.at;
      document.body.dataset.version = String(version);
      say(`rebuilt ${new Date().toTimeString().slice(0, 8)}: ${refresh.tiles} ` +
          `tile${refresh.tiles === 1 ? '' : 's'}`);
      const [x, y] = (panel.dataset.cell || '').split(',').map(Number);
      if (!panel.hidden && (!cells || inCells(cells, x, y)))
        fetch(`/cell/${x}/${y}`).then((r) => (r.ok ? r.json() : null)).then((c) => c && showCell(c));
      loadFindings();
      fetch('/world.json').then((r) => r.json()).then((w) => {
        world.diff = w.diff;
        updateLegend();
      });
    };
    const events = new EventSource('/events');
    // The first greeting tells whether a rebuild came between world.json and
    // the stream; a later one comes after a reconnection, perhaps to a server
    // started again: the page cannot know what changed meanwhile.
    let greeted = false;
    events.addEventListener('hello', (e) => {
      const now = JSON.parse(e.data).version;
      say('following the rebuilds');
      if (greeted || now !== version) {
        version = now;
        rebuilt(null, null);
      }
      greeted = true;
    });
    events.addEventListener('rebuilt', (e) => {
      const event = JSON.parse(e.data);
      const missed = event.version !== version + 1;
      version = event.version;
      rebuilt(missed ? null : event.tiles, missed ? null : event.cells);
    });
    events.addEventListener('error', () => {
      say(events.readyState === EventSource.CLOSED ? 'not following the rebuilds (refused)' :
          'not following the rebuilds: reconnecting');
    });
  }
})();
