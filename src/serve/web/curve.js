// One channel's EQ curve: drawn from the points the service computes with the console's
// filter math, with band markers to drag by touch or move with the arrow keys.
const SVGNS = 'http://www.w3.org/2000/svg';
export const VIEWS = [[2, 'Mic1'], [3, 'Mic2'], [0, 'MusicL'], [1, 'MusicR'], [4, 'EchoA'], [5, 'EchoB'], [6, 'Reverb'], [7, 'ReverbB']];

let app, t, api, change;
const $ = (id) => document.getElementById(id);
let curveBusy = false;
let curveAgain = false;

// The page's state and its ways to talk to the service.
export function useCurve(context) {
  ({ app, t, api, change } = context);
}

export function curveLoading() { return curveBusy; }

// The curve comes from the service, computed with the console's filter math.
export async function refreshCurve() {
  if (curveBusy) { curveAgain = true; return; }
  curveBusy = true;
  do {
    curveAgain = false;
    const r = await api('GET', 'curve?view=' + app.view);
    if (r.status === 200) { app.curve = r.json; drawCurve(); }
  } while (curveAgain);
  curveBusy = false;
}

const W = 360, H = 220, PAD_L = 26, PAD_B = 16, DB_TOP = 18, DB_BOTTOM = -30, F_LO = 20, F_HI = 20000;
const xOf = (hz) => PAD_L + (Math.log10(hz / F_LO) / Math.log10(F_HI / F_LO)) * (W - PAD_L - 4);
const yOf = (db) => 4 + ((DB_TOP - Math.max(DB_BOTTOM, Math.min(DB_TOP, db))) / (DB_TOP - DB_BOTTOM)) * (H - PAD_B - 4);
const hzAt = (x) => F_LO * Math.pow(F_HI / F_LO, (x - PAD_L) / (W - PAD_L - 4));
const dbAt = (y) => DB_TOP - ((y - 4) / (H - PAD_B - 4)) * (DB_TOP - DB_BOTTOM);

function svgEl(name, attrs, parent) {
  const e = document.createElementNS(SVGNS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

function curvePath(c) {
  const drawn = [];
  let d = '';
  c.hz.forEach((hz, i) => {
    if (hz < F_LO || hz > F_HI) return;
    drawn.push([hz, c.db[i]]);
    d += (d ? 'L' : 'M') + xOf(hz).toFixed(2) + ' ' + yOf(c.db[i]).toFixed(2);
  });
  return { d, drawn };
}

export function drawCurve() {
  const c = app.curve;
  const svg = $('curve');
  const { d, drawn } = curvePath(c);
  const old = svg.querySelector('.curve');
  if (app.dragging && old) {
    // The finger's marker stays where it is; only the line follows the processor.
    old.setAttribute('d', d);
    old.dataset.points = JSON.stringify(drawn);
    return;
  }
  svg.replaceChildren();
  svg.setAttribute('aria-label', t('curveOf') + ' ' + t('ch_' + VIEWS.find((v) => v[0] === c.view)[1]));
  for (const hz of [100, 1000, 10000]) {
    svgEl('line', { class: 'axis', x1: xOf(hz), x2: xOf(hz), y1: 4, y2: H - PAD_B }, svg);
    svgEl('text', { class: 'label', x: xOf(hz) - 8, y: H - 4 }, svg).textContent = hz >= 1000 ? hz / 1000 + 'k' : hz;
  }
  for (const db of [12, 0, -12, -24]) {
    svgEl('line', { class: db === 0 ? 'zero' : 'axis', x1: PAD_L, x2: W - 4, y1: yOf(db), y2: yOf(db) }, svg);
    svgEl('text', { class: 'label', x: 2, y: yOf(db) + 3 }, svg).textContent = db;
  }
  const path = svgEl('path', { class: 'curve', d }, svg);
  // The points drawn, in hertz and dB, for checking against the console.
  path.dataset.points = JSON.stringify(drawn);
  c.bands.forEach((b, i) => {
    const g = svgEl('g', {}, svg);
    const m = svgEl('circle', {
      class: 'marker' + (i === app.activeBand ? ' active' : '') + (b.type === 0 ? ' bypassed' : ''), cx: xOf(b.hz), cy: yOf(b.db), r: 9,
      tabindex: 0, role: 'slider', 'data-band': i,
      'aria-label': `${t('band')} ${i + 1}`, 'aria-valuemin': 0, 'aria-valuemax': 180, 'aria-valuenow': b.gain,
      'aria-valuetext': bandWords(b),
    }, g);
    svgEl('text', { class: 'marker-num', x: xOf(b.hz), y: yOf(b.db) + 3 }, g).textContent = i + 1;
    m.addEventListener('pointerdown', (e) => startDrag(e, i, m));
    m.addEventListener('keydown', (e) => keyBand(e, i));
    m.addEventListener('focus', () => { app.activeBand = i; showBand(); });
  });
  showBand();
}

function bandField(b, name) { return app.fields.get(b.path + '.' + name); }

function bandWords(b) {
  const f = bandField(b, 'Freq'), g = bandField(b, 'Gain'), q = bandField(b, 'Q');
  return `${f ? f.text : b.hz + 'Hz'} ${g ? g.text : b.db + 'dB'} Q ${q ? q.text : b.q}`;
}

function showBand() {
  const c = app.curve;
  const b = c && c.bands[app.activeBand];
  const panel = $('band-panel');
  if (!b) { panel.replaceChildren(); return; }
  panel.dataset.band = app.activeBand;
  panel.dataset.freqCode = b.freq;
  panel.dataset.gainCode = b.gain;
  panel.innerHTML = '';
  const line = document.createElement('div');
  line.textContent = `${t('band')} ${app.activeBand + 1}: ${bandWords(b)}`;
  const codes = document.createElement('div');
  codes.className = 'code';
  codes.textContent = `${t('freqCode')} ${b.freq} · ${t('gainCode')} ${b.gain}`;
  // The band's type, which a drag does not change.
  const typeLabel = document.createElement('label');
  typeLabel.textContent = t('bandType') + ' ';
  const type = document.createElement('select');
  type.id = 'band-type';
  for (let c = 0; c <= 3; c++) {
    const o = document.createElement('option');
    o.value = c;
    o.textContent = t('type_' + c);
    type.append(o);
  }
  type.value = b.type;
  type.addEventListener('change', () => change(b.path + '.Type', { [b.path + '.Type']: Number(type.value) }));
  typeLabel.append(type);
  panel.append(line, codes, typeLabel);
}

// Drags move the marker at once; the codes go out through change(), one group a frame.
function startDrag(e, index, marker) {
  e.preventDefault();
  app.activeBand = index;
  app.dragging = index;
  marker.setPointerCapture(e.pointerId);
  const svg = $('curve');
  const c = app.curve;
  const b = c.bands[index];
  const move = (ev) => {
    const box = svg.getBoundingClientRect();
    const x = ((ev.clientX - box.left) / box.width) * W;
    const y = ((ev.clientY - box.top) / box.height) * H;
    const freq = nearestFreqCode(hzAt(x));
    const gain = Math.max(0, Math.min(180, Math.round((dbAt(y) - c.gainDb0) / c.gainDbStep)));
    if (freq === b.freq && gain === b.gain) return;
    b.freq = freq;
    b.gain = gain;
    b.hz = c.hz[c.freqOffset + freq];
    b.db = c.gainDb0 + gain * c.gainDbStep;
    marker.setAttribute('cx', xOf(b.hz));
    marker.setAttribute('cy', yOf(b.db));
    const num = marker.nextSibling;
    if (num) { num.setAttribute('x', xOf(b.hz)); num.setAttribute('y', yOf(b.db) + 3); }
    marker.setAttribute('aria-valuenow', gain);
    showBandCodes(b);
    change(b.path, { [b.path + '.Freq']: freq, [b.path + '.Gain']: gain });
  };
  const end = () => {
    marker.removeEventListener('pointermove', move);
    marker.removeEventListener('pointerup', end);
    marker.removeEventListener('pointercancel', end);
    app.dragging = null;
    refreshCurve();
  };
  marker.addEventListener('pointermove', move);
  marker.addEventListener('pointerup', end);
  marker.addEventListener('pointercancel', end);
  showBand();
}

function showBandCodes(b) {
  const panel = $('band-panel');
  panel.dataset.freqCode = b.freq;
  panel.dataset.gainCode = b.gain;
  const codes = panel.querySelector('.code');
  if (codes) codes.textContent = `${t('freqCode')} ${b.freq} · ${t('gainCode')} ${b.gain}`;
}

function nearestFreqCode(hz) {
  const c = app.curve;
  let best = 0, bestDist = Infinity;
  for (let code = 0; code + c.freqOffset < c.hz.length && code <= 361; code++) {
    const d = Math.abs(Math.log(c.hz[c.freqOffset + code] / hz));
    if (d < bestDist) { best = code; bestDist = d; }
  }
  return best;
}

function keyBand(e, index) {
  const b = app.curve.bands[index];
  const step = { ArrowUp: [0, 1], ArrowDown: [0, -1], ArrowRight: [1, 0], ArrowLeft: [-1, 0] }[e.key];
  if (!step) return;
  e.preventDefault();
  b.freq = Math.max(0, Math.min(361, b.freq + step[0]));
  b.gain = Math.max(0, Math.min(180, b.gain + step[1]));
  showBandCodes(b);
  change(b.path, { [b.path + '.Freq']: b.freq, [b.path + '.Gain']: b.gain });
}
