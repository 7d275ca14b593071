// The phone remote: the service's own REST API and events socket, nothing else.
import { TEXTS, pickLanguage, fieldLabel } from './texts.js';
import { VIEWS, useCurve, refreshCurve, drawCurve, curveLoading } from './curve.js';
import { useSchedule, loadSchedule, renderSchedule, capRefusal } from './schedule.js';

const $ = (id) => document.getElementById(id);
const VOLUMES = [['music', 'System.MusicVolume'], ['mic', 'System.MicVolume'], ['effect', 'System.EffectVolume']];
const MUTE_BIT = 0x80;
// What the technician sees beside the curve, by section.
const TECH_SECTIONS = [
  ['mics', ['Mic1.Level', 'Mic1.Feedback', 'Mic1.EqBypass', 'Mic2.Level', 'Mic2.Feedback', 'Mic2.EqBypass']],
  ['effects', ['EchoA.WetLevel', 'EchoA.DryLevel', 'EchoA.PreDelay', 'EchoA.Delay', 'EchoA.Repeat',
    'EchoB.WetLevel', 'EchoB.Delay', 'Reverb.WetLevel', 'Reverb.DryLevel', 'Reverb.PreDelay', 'Reverb.Time',
    'ReverbB.WetLevel', 'ReverbB.Time']],
  ['outputs', Array.from({ length: 8 }, (_, k) => [`Outputs[0][${k}].Mute`, `Outputs[0][${k}].Mix[0].Level`]).flat()],
];

const app = {
  lang: pickLanguage(),
  role: null,
  user: null,
  fields: new Map(),   // path -> FIELD as the service last told it
  controls: new Map(), // path -> function(field) that shows it
  state: null,
  online: false,
  serviceUp: false,
  view: 2,
  curve: null,
  schedule: null, // GET /api/v1/schedule as last read; null without one
  activeBand: 2,
  dragging: null,
  ws: null,
  retry: 0,
};
window.kelvoRemote = app; // for a look from the developer tools
// True while a change is waiting or on its way.
app.busy = () => [...senders.values()].some((s) => s.busy || s.pending || s.frame || s.rereading) || curveLoading();

function t(key) { return (TEXTS[app.lang] && TEXTS[app.lang][key]) || TEXTS.en[key] || key; }
function caption(field) { return field ? fieldLabel(field, app.lang) : ''; }
const enc = (path) => encodeURIComponent(path);

// ---- HTTP ---------------------------------------------------------------------------------

async function api(method, path, body) {
  const init = { method, headers: {}, credentials: 'same-origin' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch('/api/v1/' + path, init);
  } catch {
    setServiceUp(false);
    return { status: 0, json: { error: t('unreachable') } };
  }
  let json = {};
  try { json = await res.json(); } catch { /* an empty or broken answer */ }
  if (res.status === 401 && path !== 'session') showSignIn();
  return { status: res.status, json };
}

function refusalWords(status, json) {
  const why = json && json.error ? ` (${json.error})` : '';
  const key = { 0: 'unreachable', 403: 'refused403', 422: 'refused422', 503: 'refused503', 504: 'refused504', 429: 'locked' }[status];
  return (key ? t(key) : t('refused') + ' ' + status) + why;
}

function say(words, error = false) {
  const m = $('message');
  m.textContent = words;
  m.classList.toggle('error', error);
}

// ---- changes: one in flight per key, at most one per frame, the last value always ---------

const senders = new Map();

// values: {path: code}. Several paths (a band's frequency and gain) travel as one group.
function change(key, values) {
  let s = senders.get(key);
  if (!s) { s = { pending: null, busy: false, frame: 0 }; senders.set(key, s); }
  s.pending = values;
  if (!s.frame && !s.busy) s.frame = requestAnimationFrame(() => { s.frame = 0; pump(s); });
}

async function pump(s) {
  if (s.busy || !s.pending) return;
  const values = s.pending;
  s.pending = null;
  s.busy = true;
  const paths = Object.keys(values);
  const body = {};
  for (const p of paths) body[p] = { code: values[p] };
  const r = paths.length === 1 ? await api('PUT', 'fields/' + enc(paths[0]), body[paths[0]]) : await api('PATCH', 'fields', body);
  if (r.status === 200) {
    s.busy = false;
    for (const f of r.json.fields || []) applyField(f);
    if (!s.pending) say(t('done'));
  } else {
    s.pending = null; // a refused value is not retried with its successors
    let words = refusalWords(r.status, r.json);
    if (r.status === 422 && paths.length === 1) words = (await capRefusal(paths[0], values[paths[0]])) || words;
    say(words, true);
    s.busy = false;
    for (const p of paths) await reread(p, s);
  }
  if (s.pending) s.frame = requestAnimationFrame(() => { s.frame = 0; pump(s); });
}

// No value of the user's own waits for this control: it may show what the service says.
function quiet(path) {
  const s = senders.get(path);
  return !s || (!s.busy && !s.pending);
}

// Puts a control back to what the service holds for the processor.
// The sender counts as busy meanwhile, unless the user has already moved on.
async function reread(path, s) {
  s.rereading = (s.rereading || 0) + 1;
  const r = await api('GET', 'fields/' + enc(path));
  s.rereading--;
  if (s.pending || s.busy) return;
  if (r.status === 200) applyField(r.json, true);
  else showField(path);
}

function applyField(f, whole = false) {
  const old = app.fields.get(f.path) || {};
  app.fields.set(f.path, whole ? f : { ...old, ...f });
  showField(f.path);
  if (f.path.startsWith('System.') && app.state) renderStatus();
  if (app.curve && app.curve.bands.some((b) => f.path.startsWith(b.path + '.'))) refreshCurve();
}

function showField(path) {
  const show = app.controls.get(path);
  if (show) show(app.fields.get(path));
}

// ---- state and views ----------------------------------------------------------------------

async function loadAll() {
  const r = await api('GET', 'state');
  if (r.status !== 200) return false;
  app.state = r.json;
  const me = await api('GET', 'session');
  if (me.status === 200) app.session = me.json;
  for (const [, path] of VOLUMES) app.fields.set(path, r.json.volumes[VOLUMES.find((v) => v[1] === path)[0]]);
  setOnline(r.json.link.online, r.json.link);
  renderStatus();
  renderVolumes();
  renderModes();
  await loadSchedule();
  if (app.role && app.role !== 'staff') {
    await loadTech();
    await refreshCurve();
  }
  return true;
}

function renderStatus() {
  const s = app.state;
  $('mode-number').textContent = s.mode.number;
  $('mode-name').textContent = s.mode.name || '';
  $('link-state').textContent = t('link_' + s.link.state) || s.link.state;
  $('who').textContent = app.user ? `${app.user} (${t('role_' + app.role)})` : '';
  for (const b of $('modes').children) b.setAttribute('aria-pressed', String(Number(b.dataset.mode) === s.mode.number));
}

function renderVolumes() {
  const box = $('volumes');
  box.replaceChildren();
  for (const [key, path] of VOLUMES) {
    const f = app.fields.get(path);
    const wrap = document.createElement('div');
    wrap.className = 'volume';
    const id = 'vol-' + key;
    const label = document.createElement('label');
    label.htmlFor = id;
    const name = document.createElement('span');
    const value = document.createElement('output');
    value.id = id + '-value';
    label.append(name, value);
    const slider = document.createElement('input');
    slider.type = 'range';
    slider.id = id;
    slider.min = 0;
    const cap = app.session && app.session.caps[path];
    slider.max = Math.min(f.max & 0x7f, cap ?? Infinity);
    slider.step = 1;
    const mute = document.createElement('button');
    mute.type = 'button';
    mute.id = id + '-mute';
    wrap.append(label, slider, mute);
    box.append(wrap);
    const current = () => app.fields.get(path);
    slider.addEventListener('input', () => {
      const code = (current().code & MUTE_BIT) | Number(slider.value);
      value.textContent = String(slider.value);
      change(path, { [path]: code });
    });
    mute.addEventListener('click', () => {
      const code = current().code ^ MUTE_BIT;
      mute.setAttribute('aria-pressed', String((code & MUTE_BIT) !== 0));
      change(path, { [path]: code });
    });
    app.controls.set(path, (field) => {
      name.textContent = t('vol_' + key);
      const v = field.code & 0x7f;
      if (quiet(path)) slider.value = v;
      slider.setAttribute('aria-valuetext', field.text);
      value.textContent = String(v);
      const muted = (field.code & MUTE_BIT) !== 0;
      mute.setAttribute('aria-pressed', String(muted));
      mute.textContent = t('mute');
      mute.setAttribute('aria-label', `${t('mute')} ${t('vol_' + key)}`);
    });
    showField(path);
  }
}

function renderModes() {
  const box = $('modes');
  const modes = app.session ? app.session.modes : Array.from({ length: 21 }, (_, i) => i + 1);
  if (box.children.length !== modes.length) {
    box.replaceChildren();
    for (const n of modes) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = String(n);
      b.dataset.mode = n;
      b.addEventListener('click', () => recall(n));
      box.append(b);
    }
  }
  for (const b of box.children) b.setAttribute('aria-label', `${t('recall')} ${b.dataset.mode}`);
  renderStatus();
}

async function recall(n) {
  say(t('recalling') + ' ' + n);
  const r = await api('POST', 'recall', { mode: n });
  if (r.status === 200) {
    say(t('done'));
    await loadAll();
  } else {
    say(refusalWords(r.status, r.json), true);
  }
}

// ---- technician ---------------------------------------------------------------------------

async function loadTech() {
  const want = new Set(TECH_SECTIONS.flatMap(([, paths]) => paths).concat(['OutputMode']));
  const prefixes = ['Mic1.', 'Mic2.', 'Echo', 'Reverb', 'Outputs[0]', 'OutputMode'];
  const lists = await Promise.all(prefixes.map((p) => api('GET', 'fields?prefix=' + enc(p))));
  for (const r of lists)
    for (const f of (r.json.fields || [])) if (want.has(f.path) || /\.Eq\[\d+\]\./.test(f.path)) app.fields.set(f.path, f);
  renderScenes();
  const box = $('tech-fields');
  box.replaceChildren();
  for (const [section, paths] of TECH_SECTIONS) {
    const h = document.createElement('h3');
    h.textContent = t('sec_' + section);
    box.append(h);
    for (const path of paths) if (app.fields.has(path)) box.append(fieldRow(path));
  }
  const select = $('view');
  if (!select.children.length) {
    for (const [view, name] of VIEWS) {
      const o = document.createElement('option');
      o.value = view;
      o.dataset.name = name;
      select.append(o);
    }
    select.value = app.view;
    select.addEventListener('change', () => { app.view = Number(select.value); app.activeBand = 0; refreshCurve(); });
  }
  for (const o of select.children) o.textContent = t('ch_' + o.dataset.name);
}

function fieldRow(path) {
  const f = app.fields.get(path);
  const row = document.createElement('div');
  row.className = 'row';
  const id = 'f-' + path.replace(/[^A-Za-z0-9]/g, '_');
  const label = document.createElement('label');
  label.htmlFor = id;
  const name = document.createElement('span');
  const value = document.createElement('output');
  label.append(name, value);
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.id = id;
  slider.min = f.min;
  slider.max = f.max;
  slider.step = f.step || 1;
  slider.addEventListener('input', () => change(path, { [path]: Number(slider.value) }));
  row.append(label, slider);
  app.controls.set(path, (field) => {
    name.textContent = caption(field);
    if (quiet(path)) slider.value = field.code;
    value.textContent = field.text;
    slider.setAttribute('aria-valuetext', field.text);
  });
  showField(path);
  return row;
}

function renderScenes() {
  const f = app.fields.get('OutputMode');
  const box = $('scenes');
  $('scenes-card').hidden = !f;
  if (!f) return;
  box.replaceChildren();
  for (let c = f.min; c <= f.max; c++) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = t('scene_' + c);
    b.setAttribute('aria-pressed', String(f.code === c));
    b.addEventListener('click', () => change('OutputMode', { OutputMode: c }));
    box.append(b);
  }
  app.controls.set('OutputMode', renderScenes);
}

// ---- link, events, reconnect --------------------------------------------------------------

function setOnline(online, link) {
  app.online = online;
  if (app.state && link) app.state.link = { ...app.state.link, ...link };
  updateBanner();
}

function setServiceUp(up) {
  app.serviceUp = up;
  updateBanner();
}

function updateBanner() {
  const banner = $('banner');
  const words = !app.serviceUp ? t('serviceOff') : !app.online ? t('processorOff') : '';
  banner.hidden = !words || $('remote').hidden;
  banner.textContent = words;
  $('controls').disabled = !!words;
  document.body.dataset.online = String(!words);
}

function connect() {
  const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/v1/events');
  app.ws = ws;
  ws.addEventListener('message', async (m) => {
    let msg;
    try { msg = JSON.parse(m.data); } catch { return; }
    if (msg.type === 'hello') {
      app.retry = 0;
      app.user = msg.user;
      app.role = msg.role;
      showRemote();
      setServiceUp(true);
      await loadAll();
    } else if (msg.type === 'link') {
      const wasOnline = app.online;
      setOnline(msg.online, msg);
      if (app.state) renderStatus();
      // Back on line: what the processor holds now, read back by the service.
      if (msg.online && !wasOnline) await loadAll();
    } else if (msg.type === 'field') {
      if (msg.path === 'System.CurrentMode' && app.state) { app.state.mode.number = msg.code; renderStatus(); }
      if (msg.path === 'ModeName' && app.state) { app.state.mode.name = msg.text; renderStatus(); }
      applyField(msg);
      if (msg.by === 'schedule') loadSchedule(); // an event fired or a cap started: what comes next moved
    }
  });
  ws.addEventListener('close', (e) => {
    if (app.ws !== ws) return;
    app.ws = null;
    if (e.code === 1008 && $('remote').hidden === false && app.serviceUp) { showSignIn(); return; }
    setServiceUp(false);
    app.retry = Math.min(app.retry + 1, 5);
    setTimeout(start, 500 * app.retry);
  });
}

async function start() {
  const r = await api('GET', 'state');
  if (r.status === 401) { showSignIn(); return; }
  if (r.status === 0) {
    app.retry = Math.min(app.retry + 1, 5);
    setTimeout(start, 500 * app.retry);
    return;
  }
  connect();
}

// ---- sign-in and language -----------------------------------------------------------------

function showSignIn() {
  if (app.ws) { const ws = app.ws; app.ws = null; ws.close(); }
  $('remote').hidden = true;
  $('signin').hidden = false;
  $('banner').hidden = true;
  $('user').focus();
}

function showRemote() {
  $('signin').hidden = true;
  $('remote').hidden = false;
  $('tech').hidden = app.role === 'staff';
  if (app.role === 'staff') $('scenes-card').hidden = true;
}

$('signin').addEventListener('submit', async (e) => {
  e.preventDefault();
  const pin = $('pin');
  const r = await api('POST', 'session', { user: $('user').value.trim(), pin: pin.value });
  pin.value = '';
  if (r.status !== 200) { say(r.status === 401 ? t('wrongPin') : refusalWords(r.status, r.json), true); return; }
  say('');
  connect(); // the session cookie signs the socket in
});

function applyLanguage() {
  document.documentElement.lang = app.lang === 'zh' ? 'zh-CN' : 'en';
  for (const e of document.querySelectorAll('[data-t]')) e.textContent = t(e.dataset.t);
  $('lang').textContent = app.lang === 'zh' ? 'English' : '中文';
  $('lang').setAttribute('lang', app.lang === 'zh' ? 'en' : 'zh-CN');
  document.title = t('title');
  if (app.schedule) renderSchedule();
  if (app.state) { renderStatus(); renderModes(); for (const p of app.controls.keys()) showField(p); }
  if (app.role && app.role !== 'staff' && app.fields.size) { loadTech(); if (app.curve) drawCurve(); }
  updateBanner();
}

$('lang').addEventListener('click', () => {
  app.lang = app.lang === 'zh' ? 'en' : 'zh';
  try { localStorage.setItem('kelvo.lang', app.lang); } catch { /* private mode */ }
  applyLanguage();
});

useCurve({ app, t, api, change });
useSchedule({ app, t, api, shown: () => !$('remote').hidden && app.serviceUp });
applyLanguage();
app.serviceUp = true;
start();
