// terravel view: the page. Cells are pixels at zoom 0 of Leaflet's simple
// coordinates; project(latlng, 0) gives the cell.
'use strict';

(async function () {
  const world = await (await fetch('/world.json')).json();
  const map = L.map('map', {
    crs: L.CRS.Simple,
    minZoom: world.min_zoom,
    maxZoom: world.max_zoom,
    // The first view fits the map to the window, at whatever zoom that takes;
    // the zoom buttons and keys still step by whole levels.
    zoomSnap: 0,
    zoomDelta: 1,
    wheelPxPerZoomLevel: 120,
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
  // The keys of the layers in the page's address.
  const layerKeys = {'World (shaded)': 'world', 'Painted karte.bmp': 'painted', 'Altitudes': 'altitude',
    'Item density': 'items', 'Changes': 'diff', 'Check findings': 'findings'};
  const overlays = {};
  if (world.layers.items) overlays['Item density'] = tiles('items');
  let diffLayer = null;
  if (world.layers.diff) overlays['Changes'] = diffLayer = tiles('diff');
  const findingMarkers = L.layerGroup();
  overlays['Check findings'] = findingMarkers;
  L.control.layers(bases, overlays, {collapsed: false}).addTo(map);
  let base = 'World (shaded)';
  // Which layers are shown, for the legend and for tests.
  const shown = new Set();
  const esc = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  const legend = document.getElementById('legend');
  const rampRow = (title, stops, unit) => {
    const min = stops[0][0], max = stops[stops.length - 1][0];
    const gradient = stops.map(([v, c]) => `${c} ${((v - min) / (max - min)) * 100}%`).join(', ');
    return `<h4>${title}</h4><div class="ramp" style="background: linear-gradient(to right, ${gradient})"></div>` +
        `<div class="ends"><span>${min}${unit}</span><span>${max}${unit}</span></div>`;
  };
  // The altitudes over the world's own range, each step of the ramp as wide
  // as the next: the low land, where most of a world lies, gets its room.
  const altitudeRow = () => {
    const [low, high] = world.altitude_range;
    const stops = world.legends.altitude;
    const inside = stops.map(([v]) => v).filter((v) => v > low && v < high);
    const ticks = [low, ...inside, high];
    if (high === low) ticks.pop();
    const colourAt = (v) => {
      let i = 1;
      while (i < stops.length - 1 && v > stops[i][0]) ++i;
      const [v0, c0] = stops[i - 1], [v1, c1] = stops[i];
      const t = Math.min(1, Math.max(0, (v - v0) / (v1 - v0)));
      const mix = (k) => Math.round(parseInt(c0.substr(k, 2), 16) * (1 - t) + parseInt(c1.substr(k, 2), 16) * t);
      return `rgb(${mix(1)}, ${mix(3)}, ${mix(5)})`;
    };
    const at = (i) => (ticks.length > 1 ? (i / (ticks.length - 1)) * 100 : 50);
    const gradient = ticks.map((v, i) => `${colourAt(v)} ${at(i)}%`).join(', ');
    return `<h4>Altitude (${low} to ${high})</h4>` +
        `<div class="ramp" style="background: linear-gradient(to right, ${gradient})"></div>` +
        `<div class="ticks">${ticks.map((v, i) => `<span class="tick" style="left:${at(i)}%">${v}</span>`).join('')}</div>`;
  };
  // The terrain colours with the names palette gives them; a click on one
  // highlights its cells (dims all others), up to eight at once.
  const highlighted = new Set();
  let highlightLayer = null;
  const updateHighlight = () => {
    if (highlightLayer) highlightLayer.remove();
    highlightLayer = null;
    const on = base === 'Painted karte.bmp' ? 'painted' : base === 'World (shaded)' ? 'world' : null;
    if (!on || highlighted.size === 0) return;
    const list = [...highlighted].map((c) => c.slice(1)).join(',');
    highlightLayer = L.tileLayer(`/mark/${on}/${list}/{z}/{x}/{y}.png`, {
      tileSize: world.tile_size, minZoom: world.min_zoom, maxZoom: world.max_zoom, noWrap: true,
      bounds: bounds, keepBuffer: 1, zIndex: 5,
    }).addTo(map);
  };
  let terrainOpen = false;
  const terrainRows = () => {
    let html = `<details id="terrain"${terrainOpen ? ' open' : ''}><summary>Terrain: ${world.colours.length} colours` +
        `${highlighted.size ? ', a click again clears' : ''}</summary>`;
    for (const c of world.colours) {
      const on = highlighted.has(c.colour) ? ' on' : '';
      html += `<span class="entry${on}" data-colour="${c.colour}" title="${esc(c.colour)}, group ${c.group}">` +
          `<span class="swatch" style="background:${c.colour}"></span>${esc(c.name)}</span>`;
    }
    return html + '</details>';
  };
  legend.addEventListener('toggle', (e) => { if (e.target.id === 'terrain') terrainOpen = e.target.open; }, true);
  legend.addEventListener('click', (e) => {
    const entry = e.target.closest('.entry');
    if (!entry) return;
    const colour = entry.dataset.colour;
    if (highlighted.has(colour)) highlighted.delete(colour);
    else if (highlighted.size < 8) highlighted.add(colour);
    updateHighlight();
    updateLegend();
  });
  const updateLegend = () => {
    let html = '';
    if (shown.has('Altitudes')) html += altitudeRow();
    if (shown.has('World (shaded)')) html += '<div class="muted">tile colours, lit from the north-west</div>';
    if (shown.has('Painted karte.bmp')) html += '<div class="muted">bmp/karte.bmp as painted</div>';
    if (shown.has('World (shaded)') || shown.has('Painted karte.bmp')) html += terrainRows();
    if (shown.has('Item density')) html += rampRow('Items per cell', world.legends.items, '+');
    if (shown.has('Changes')) {
      html += `<h4>Changes against ${esc(world.diff.against)}</h4>`;
      for (const [what, colour] of world.legends.diff)
        html += `<div><span class="swatch" style="background:${colour}"></span>${what}</div>`;
      html += `<div class="muted" id="diff-counts">${world.diff.tiles} tiles, ${world.diff.altitudes} altitudes, ` +
          `${world.diff.items === null ? 'items not compared' : world.diff.items + ' item lists'}, ` +
          `${world.diff.blocks} blocks</div>`;
    }
    if (shown.has('Check findings')) html += '<h4>Check findings</h4><div><span class="swatch" style="background:#e03030"></span>a cell a finding names (a number: so many nearby)</div>';
    legend.innerHTML = html;
    document.body.dataset.layers = [...shown].sort().join(',');
  };
  map.on('baselayerchange', (e) => {
    for (const name of Object.keys(bases)) shown.delete(name);
    shown.add(e.name);
    base = e.name;
    updateHighlight();
    updateLegend();
    saveView();
  });
  map.on('overlayadd', (e) => { shown.add(e.name); updateLegend(); saveView(); });
  map.on('overlayremove', (e) => { shown.delete(e.name); updateLegend(); saveView(); });

  // check's findings: every place a finding names is marked, those close
  // together at the zoom of the moment as one marker with their number (a
  // click zooms in on them); a finding in the list is a click away from its
  // places, one after the other.
  let findings = [];
  const findingPlaces = () => {
    const all = [];
    findings.forEach((f, i) => { for (const [x, y] of f.places) all.push([x, y, i]); });
    return all;
  };
  const kGroupPixels = 40;
  const drawFindings = () => {
    findingMarkers.clearLayers();
    const zoom = map.getZoom();
    const grouped = zoom < world.max_zoom;
    const view = map.getBounds().pad(0.2);
    const groups = new Map();
    for (const [x, y, i] of findingPlaces()) {
      const p = map.project(toLatLng(x + 0.5, y + 0.5), zoom);
      const key = grouped ? `${Math.floor(p.x / kGroupPixels)},${Math.floor(p.y / kGroupPixels)}` : `${x},${y}`;
      let g = groups.get(key);
      if (!g) groups.set(key, g = {x, y, sx: 0, sy: 0, count: 0, finding: i});
      g.sx += x;
      g.sy += y;
      g.count += 1;
    }
    let markers = 0, marked = 0;
    for (const g of groups.values()) {
      const at = g.count === 1 ? toLatLng(g.x + 0.5, g.y + 0.5) : toLatLng(g.sx / g.count + 0.5, g.sy / g.count + 0.5);
      marked += g.count;
      if (!view.contains(at)) continue;
      markers += 1;
      if (g.count === 1) {
        L.circleMarker(at, {radius: 6, color: '#e03030', weight: 2})
            .bindPopup(document.createTextNode(findings[g.finding].text)).addTo(findingMarkers);
      } else {
        L.marker(at, {icon: L.divIcon({className: 'finding-group', html: String(g.count),
          iconSize: [28, 28]}), title: `${g.count} places of findings`})
            .on('click', () => map.setView(at, Math.min(world.max_zoom, Math.floor(map.getZoom()) + 2)))
            .addTo(findingMarkers);
      }
    }
    window.terravelView.findingMarks = {markers, marked, places: findingPlaces().length};
  };
  map.on('zoomend moveend', () => { if (map.hasLayer(findingMarkers)) drawFindings(); });
  map.on('overlayadd', (e) => { if (e.layer === findingMarkers) drawFindings(); });
  const walked = new Map();  // how far the list's clicks have walked each finding
  const goToFinding = (i) => {
    const f = findings[i];
    if (!f || f.places.length === 0) return false;
    const n = walked.get(i) || 0;
    walked.set(i, (n + 1) % f.places.length);
    const [x, y] = f.places[n];
    if (!map.hasLayer(findingMarkers)) findingMarkers.addTo(map);
    goToCell(x, y);
    return true;
  };
  const loadFindings = () => fetch('/findings.json').then((r) => r.json()).then((list) => {
    findings = list;
    walked.clear();
    const ul = document.getElementById('findings-list');
    ul.textContent = '';
    const codes = new Map();
    findings.forEach((f, i) => {
      const item = document.createElement('li');
      item.textContent = f.text;
      item.dataset.index = String(i);
      if (f.places.length > 0) {
        const count = document.createElement('span');
        count.className = 'count';
        count.textContent = ` [${f.places.length} place${f.places.length === 1 ? '' : 's'}]`;
        item.appendChild(count);
        item.title = 'click: go to its places, one after the other';
      }
      item.addEventListener('click', () => goToFinding(i));
      ul.appendChild(item);
      const c = codes.get(f.code) || {findings: 0, places: 0};
      c.findings += 1;
      c.places += f.places.length;
      codes.set(f.code, c);
    });
    document.getElementById('findings-codes').textContent = [...codes].sort()
        .map(([code, c]) => `${code} \u00d7${c.findings}` + (c.places ? ` (${c.places} places)` : '')).join(' \u00b7 ');
    document.getElementById('findings-summary').textContent =
        `check: ${findings.length} finding${findings.length === 1 ? '' : 's'}`;
    document.getElementById('findings').hidden = false;
    if (map.hasLayer(findingMarkers)) drawFindings();
    document.body.dataset.findings = String(findings.length);
  });

  // A click on a cell: what it holds.
  const panel = document.getElementById('panel');
  const field = (id, text) => { document.getElementById(id).textContent = text; };
  let highlight = null;
  const closePanel = () => {
    panel.hidden = true;
    delete panel.dataset.cell;
    if (highlight) highlight.remove();
    saveView();
  };
  document.getElementById('panel-close').addEventListener('click', closePanel);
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
      painted.append(swatch, `${cell.painted.colour} ` + (cell.painted.group === null ?
          'no colour table names it' : `${cell.painted.name || ''}, group ${cell.painted.group}` +
          (cell.painted.group_name ? ` (${cell.painted.group_name})` : '')));
    } else {
      painted.textContent = 'karte.bmp not read';
    }
    field('cell-tile', cell.tile + (cell.band ? ', a coast band' : ''));
    field('cell-group', cell.tile_group === null ? 'in no texture group' :
        `${cell.tile_group.id}` + (cell.tile_group.name ? ` (${cell.tile_group.name})` : ''));
    field('cell-altitude', String(cell.altitude));
    const changed = cell.changed === null ? 'no world to compare with' :
        ['tile', 'altitude', 'items'].filter((w, i) => cell.changed & (1 << i)).join(', ') || 'nothing';
    field('cell-changed', changed);
    const items = document.getElementById('cell-items');
    items.textContent = '';
    if (cell.items === null) items.textContent = 'the world holds no items';
    for (const it of cell.items || []) {
      const li = document.createElement('li');
      li.textContent = `${it.tile}` + (it.name ? ` ${it.name}` : '') + ` at height ${it.z}` +
          (it.hue ? `, hue ${it.hue}` : '');
      items.appendChild(li);
    }
    if (cell.items && cell.items.length === 0) items.textContent = 'none';
    panel.hidden = false;
    panel.dataset.cell = `${cell.x},${cell.y}`;
    saveView();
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
  // The panel of a cell, with its square marked.
  const openCell = async (x, y) => {
    const answer = await fetch(`/cell/${x}/${y}`);
    if (!answer.ok) return;
    showCell(await answer.json());
    if (highlight) highlight.remove();
    highlight = L.rectangle([toLatLng(x, y + 1), toLatLng(x + 1, y)],
        {color: '#ffee00', weight: 2, fill: false, interactive: false}).addTo(map);
  };
  const cellAt = (latlng) => {
    const p = map.project(latlng, 0);
    const x = Math.floor(p.x), y = Math.floor(p.y);
    return x < 0 || y < 0 || x >= world.width || y >= world.height ? null : [x, y];
  };
  map.on('click', (e) => {
    const cell = cellAt(e.latlng);
    if (cell) openCell(...cell);
  });
  // A cell in the middle of the window, close enough to see it, its panel open.
  function goToCell(x, y) {
    map.setView(toLatLng(x + 0.5, y + 0.5), Math.max(map.getZoom(), 2), {animate: false});
    openCell(x, y);
  }

  // Under the pointer: the cell and what it holds, one small request per
  // cell (kept until the world is rebuilt), the latest cell first.
  const readout = document.getElementById('readout');
  const cellCache = new Map();
  let pointed = null, asking = false;
  const describe = (c) => {
    const parts = [`${c.x}, ${c.y}`];
    if (c.painted) parts.push(`painted ${c.painted.colour}` + (c.painted.name ? ` ${c.painted.name}` : ''));
    parts.push(`tile ${c.tile}` + (c.tile_group && c.tile_group.name ? ` (${c.tile_group.name})` :
        c.tile_group ? ` (group ${c.tile_group.id})` : '') + (c.band ? ', coast band' : ''));
    parts.push(`altitude ${c.altitude}`);
    if (c.items !== null) parts.push(`${c.items.length} item${c.items.length === 1 ? '' : 's'}`);
    return parts.join(' \u00b7 ');
  };
  const showPointed = async () => {
    if (asking || !pointed) return;
    const key = pointed;
    let c = cellCache.get(key);
    if (!c) {
      asking = true;
      try {
        const answer = await fetch(`/cell/${key}`);
        if (answer.ok) {
          c = await answer.json();
          if (cellCache.size > 4000) cellCache.clear();
          cellCache.set(key, c);
        }
      } finally {
        asking = false;
      }
    }
    if (c && key === pointed) {
      readout.textContent = describe(c);
      readout.dataset.cell = key;
      readout.hidden = false;
    }
    if (key !== pointed) showPointed();
  };
  map.on('mousemove', (e) => {
    const cell = cellAt(e.latlng);
    if (!cell) return;
    const key = cell.join('/');
    if (key === pointed) return;
    pointed = key;
    showPointed();
  });

  // The scale: a bar of a round number of cells, about 100 screen pixels.
  const updateScale = () => {
    const perCell = Math.pow(2, map.getZoom());
    let cells = 1;
    for (const step of [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000])
      if (step * perCell <= 120) cells = step;
    document.getElementById('scale-bar').style.width = `${Math.round(cells * perCell)}px`;
    document.getElementById('scale-text').textContent = `${cells} cell${cells === 1 ? '' : 's'}`;
    document.getElementById('scale').dataset.cells = String(cells);
  };
  map.on('zoomend', updateScale);

  // The grid of blocks: the map file's 8 x 8 (from zoom 0) and the 64 x 64
  // an incremental compile works in (from zoom -3).
  const BlockGrid = L.GridLayer.extend({
    createTile(coords) {
      const tile = document.createElement('canvas');
      const size = this.getTileSize();
      tile.width = size.x;
      tile.height = size.y;
      const g = tile.getContext('2d');
      const perCell = Math.pow(2, coords.z);
      const x0 = (coords.x * size.x) / perCell, y0 = (coords.y * size.y) / perCell;
      const cells = size.x / perCell;
      const lines = (every, colour, width) => {
        if (every * perCell < 6) return;
        g.strokeStyle = colour;
        g.lineWidth = width;
        g.beginPath();
        for (let c = Math.ceil(x0 / every) * every; c <= x0 + cells; c += every) {
          const p = Math.round((c - x0) * perCell) + 0.5;
          g.moveTo(p, 0);
          g.lineTo(p, size.y);
        }
        for (let c = Math.ceil(y0 / every) * every; c <= y0 + cells; c += every) {
          const p = Math.round((c - y0) * perCell) + 0.5;
          g.moveTo(0, p);
          g.lineTo(size.x, p);
        }
        g.stroke();
      };
      lines(8, 'rgba(255, 255, 255, 0.35)', 1);
      lines(64, 'rgba(255, 230, 0, 0.8)', 2);
      return tile;
    },
  });
  const grid = new BlockGrid({tileSize: world.tile_size, minZoom: world.min_zoom, maxZoom: world.max_zoom,
    noWrap: true, bounds: bounds, zIndex: 20});
  const gridToggle = document.getElementById('grid-toggle');
  const setGrid = (on) => {
    gridToggle.checked = on;
    if (on) grid.addTo(map); else grid.remove();
    document.body.dataset.grid = on ? 'on' : 'off';
    saveView();
  };
  gridToggle.addEventListener('change', () => setGrid(gridToggle.checked));

  // The World layer with the coast bands the compile painted, or with the
  // coast's colour in them.
  const bandsToggle = document.getElementById('bands-toggle');
  const setBands = (on) => {
    bandsToggle.checked = on;
    const layer = bases['World (shaded)'];
    layer.options.layer = on ? 'world' : 'mended';
    layer.redraw();
    saveView();
  };
  bandsToggle.addEventListener('change', () => setBands(bandsToggle.checked));

  // With --against: the older world left of a line the slider moves, and
  // the opacity of the Changes.
  let swipeLayer = null;
  const swipeLine = document.getElementById('swipe-line');
  const swipeSlider = document.getElementById('swipe');
  const clipSwipe = () => {
    if (!swipeLayer) return;
    const size = map.getSize();
    const x = Math.round(size.x * swipeSlider.value / 100);
    const nw = map.containerPointToLayerPoint([0, 0]);
    const se = map.containerPointToLayerPoint(size);
    map.getPane('before').style.clip = `rect(${nw.y}px, ${nw.x + x}px, ${se.y}px, ${nw.x}px)`;
    swipeLine.style.left = `${x}px`;
  };
  if (world.layers.before) {
    document.getElementById('compare').hidden = false;
    map.createPane('before').style.zIndex = 250;
    const swipeToggle = document.getElementById('swipe-toggle');
    swipeToggle.addEventListener('change', () => {
      if (swipeToggle.checked) {
        swipeLayer = tiles('before', {pane: 'before'}).addTo(map);
        swipeLine.hidden = false;
        clipSwipe();
      } else {
        swipeLayer.remove();
        tileLayers.splice(tileLayers.indexOf(swipeLayer), 1);
        swipeLayer = null;
        swipeLine.hidden = true;
      }
      document.body.dataset.swipe = swipeToggle.checked ? 'on' : 'off';
    });
    swipeSlider.addEventListener('input', clipSwipe);
    map.on('move zoom resize', clipSwipe);
    const opacity = document.getElementById('diff-opacity');
    opacity.addEventListener('input', () => diffLayer && diffLayer.setOpacity(opacity.value / 100));
  }

  // Go to: "x y" (or "x, y"), or a finding's code (each Enter the next of
  // its places).
  const gotoBox = document.getElementById('goto');
  document.getElementById('goto-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const text = gotoBox.value.trim();
    const xy = /^(\d{1,5})\s*[, ]\s*(\d{1,5})$/.exec(text);
    gotoBox.setCustomValidity('');
    if (xy) {
      const x = Number(xy[1]), y = Number(xy[2]);
      if (x < world.width && y < world.height) return goToCell(x, y);
    } else {
      const code = text.toUpperCase();
      const i = findings.findIndex((f) => f.code === code && f.places.length > 0);
      if (i >= 0 && goToFinding(i)) return;
    }
    gotoBox.setCustomValidity(`not a cell of the map, nor the code of a finding with places: ${text}`);
    gotoBox.reportValidity();
  });
  gotoBox.addEventListener('input', () => gotoBox.setCustomValidity(''));

  // Keys, unless the go-to box has them: g go to, b the block grid, Escape the
  // panel; the map itself takes the arrows (pan) and + and - (zoom).
  document.addEventListener('keydown', (e) => {
    const typing = e.target instanceof HTMLInputElement && e.target.type === 'text';
    if (typing || e.ctrlKey || e.metaKey || e.altKey) {
      if (typing && e.key === 'Escape') e.target.blur();
      return;
    }
    if (e.key === 'g') { e.preventDefault(); gotoBox.focus(); gotoBox.select(); }
    else if (e.key === 'b') setGrid(!gridToggle.checked);
    else if (e.key === 'Escape' && !panel.hidden) closePanel();
  });

  // The view in the address's fragment: centre, zoom, layer, overlays, the
  // open panel, the grid and the bands; a reload or a sent link opens it.
  let restoring = true;
  function saveView() {
    if (restoring) return;
    const c = map.project(map.getCenter(), 0);
    const parts = [`x=${c.x.toFixed(1)}`, `y=${c.y.toFixed(1)}`, `z=${map.getZoom().toFixed(2).replace(/\.?0+$/, '')}`,
      `layer=${layerKeys[base]}`];
    const over = Object.keys(overlays).filter((n) => shown.has(n)).map((n) => layerKeys[n]);
    if (over.length) parts.push(`over=${over.join(',')}`);
    if (!panel.hidden && panel.dataset.cell) parts.push(`cell=${panel.dataset.cell}`);
    if (gridToggle.checked) parts.push('grid=1');
    if (!bandsToggle.checked) parts.push('bands=0');
    history.replaceState(null, '', '#' + parts.join('&'));
  }
  map.on('moveend', saveView);
  const restoreView = () => {
    const want = new URLSearchParams(location.hash.slice(1));
    const named = (key) => Object.keys(layerKeys).find((n) => layerKeys[n] === key);
    const baseName = named(want.get('layer'));
    base = baseName && bases[baseName] ? baseName : 'World (shaded)';
    bases[base].addTo(map);
    shown.add(base);
    for (const key of (want.get('over') || '').split(',')) {
      const name = named(key);
      if (name && overlays[name]) overlays[name].addTo(map);
    }
    const x = Number(want.get('x')), y = Number(want.get('y')), z = Number(want.get('z'));
    if (want.has('x') && want.has('y') && want.has('z') && [x, y, z].every(Number.isFinite))
      map.setView(map.unproject([x, y], 0), Math.min(world.max_zoom, Math.max(world.min_zoom, z)), {animate: false});
    else
      map.fitBounds(bounds, {animate: false});
    if (want.get('grid') === '1') setGrid(true);
    if (want.get('bands') === '0') setBands(false);
    const cell = /^(\d{1,5}),(\d{1,5})$/.exec(want.get('cell') || '');
    if (cell && Number(cell[1]) < world.width && Number(cell[2]) < world.height)
      openCell(Number(cell[1]), Number(cell[2]));
  };

  window.terravelView = {map, toLatLng, ready: true, goToCell};
  restoreView();
  updateLegend();
  updateScale();
  restoring = false;
  saveView();
  loadFindings();
  map.getContainer().focus();
  if (world.live) followRebuilds();
  document.body.dataset.ready = 'yes';

  // view --watch: after each rebuild the server names the tiles that changed;
  // those on the page load anew in place (the old picture stays until the new
  // one is there), the rest of the page and its view stay as they are.
  function followRebuilds() {
    const status = document.getElementById('live');
    const say = (text) => { status.textContent = text; status.hidden = false; };
    // A rebuild that could not write the world: its fault, until a rebuild
    // writes the world or finds it as the inputs say.
    const banner = document.getElementById('banner');
    const showFailure = (failure) => {
      banner.textContent = '';
      banner.hidden = failure === null;
      document.body.dataset.failure = failure === null ? '' : failure.message;
      if (failure === null) return;
      banner.append('The last rebuild failed: ');
      const place = failure.file === null ? null : failure.file + (failure.line === null ? '' : `:${failure.line}`);
      if (place && failure.message.startsWith(place)) {
        const code = document.createElement('code');
        code.textContent = place;
        banner.append(code, failure.message.slice(place.length));
      } else {
        banner.append(failure.message);
      }
      banner.append(' \u2014 the page shows the world as it was.');
    };
    showFailure(world.live.failure);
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
      cellCache.clear();
      updateHighlight();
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
        Object.assign(world, {diff: w.diff, altitude_range: w.altitude_range, colours: w.colours});
        updateLegend();
      });
    };
    const events = new EventSource('/events');
    // The first greeting tells whether a rebuild came between world.json and
    // the stream; a later one comes after a reconnection, perhaps to a server
    // started again: the page cannot know what changed meanwhile.
    let greeted = false;
    events.addEventListener('hello', (e) => {
      const hello = JSON.parse(e.data);
      const now = hello.version;
      say('following the rebuilds');
      if (greeted || now !== version) {
        version = now;
        rebuilt(null, null);
      }
      showFailure(hello.failure);
      greeted = true;
    });
    events.addEventListener('rebuilt', (e) => {
      const event = JSON.parse(e.data);
      const missed = event.version !== version + 1;
      version = event.version;
      rebuilt(missed ? null : event.tiles, missed ? null : event.cells);
      showFailure(null);
    });
    events.addEventListener('failure', (e) => {
      const failure = JSON.parse(e.data).failure;
      showFailure(failure);
      if (failure) say(`rebuild failed ${new Date().toTimeString().slice(0, 8)}`);
    });
    events.addEventListener('error', () => {
      say(events.readyState === EventSource.CLOSED ? 'not following the rebuilds (refused)' :
          'not following the rebuilds: reconnecting');
    });
  }
})();
