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

  const tiles = (layer, extra) =>
    L.tileLayer(`/tiles/${layer}/{z}/{x}/{y}.png`, Object.assign({
      tileSize: world.tile_size, minZoom: world.min_zoom, maxZoom: world.max_zoom,
      noWrap: true, bounds: bounds, keepBuffer: 1,
    }, extra || {}));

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
  fetch('/findings.json').then((r) => r.json()).then((findings) => {
    const list = document.getElementById('findings-list');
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
  document.body.dataset.ready = 'yes';
})();
