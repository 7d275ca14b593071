// The room's schedule as the service keeps it: the caps in force and the next event.
// Times are shown as the service gives them, in the schedule's zone, not the phone's.

const POLL_MS = 30000;
// The volumes and their maximum volumes that a cap may hold, by the page's word for them.
const CAPPED = {
  'System.MusicVolume': 'vol_music', 'System.MicVolume': 'vol_mic', 'System.EffectVolume': 'vol_effect',
  'System.MusicMaxVolume': 'max_music', 'System.MicMaxVolume': 'max_mic', 'System.EffectMaxVolume': 'max_effect',
};
const VOLUME_BITS = 0x7f;

let ctx;
let timer = 0;
let loading = null;

export function useSchedule(c) { ctx = c; }

const fill = (words, values) => words.replace(/\{(\w+)\}/g, (_, k) => String(values[k] ?? ''));
const $ = (id) => document.getElementById(id);

// "2027-01-06T07:00:00+08:00" -> its local date and "07:00", as written by the service.
function parts(stamp) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}:\d{2})/.exec(stamp || '');
  return m ? { day: Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])), time: m[4] } : null;
}

function when(stamp, now) {
  const at = parts(stamp);
  const today = parts(now);
  if (!at) return stamp || '';
  const days = today ? Math.round((at.day - today.day) / 86400000) : NaN;
  if (days === 0) return `${ctx.t('today')} ${at.time}`;
  if (days === 1) return `${ctx.t('tomorrow')} ${at.time}`;
  const date = new Intl.DateTimeFormat(ctx.app.lang === 'zh' ? 'zh-CN' : 'en-GB',
    { weekday: 'short', day: 'numeric', month: 'short', timeZone: 'UTC' }).format(at.day);
  return `${date} ${at.time}`;
}

const what = (path) => (CAPPED[path] ? ctx.t(CAPPED[path]) : path);

// The lowest ceiling in force on a path, with the cap that sets it.
function ceiling(path) {
  const s = ctx.app.schedule;
  let best = null;
  for (const cap of (s && s.caps) || []) {
    const n = cap.inForce && cap.fields ? cap.fields[path] : undefined;
    if (typeof n === 'number' && (!best || n < best.n)) best = { n, cap };
  }
  return best;
}

export function renderSchedule() {
  const s = ctx.app.schedule;
  const card = $('schedule-card');
  card.hidden = !s;
  if (!s) return;
  const caps = $('schedule-caps');
  caps.replaceChildren();
  for (const path of Object.keys(CAPPED)) {
    const held = ceiling(path);
    if (!held) continue;
    const li = document.createElement('li');
    li.dataset.path = path;
    li.dataset.ceiling = held.n;
    li.textContent = fill(ctx.t('capLine'), { vol: what(path), n: held.n, cap: held.cap.name, until: parts(held.cap.until)?.time ?? '' });
    caps.append(li);
  }
  if (!caps.children.length) {
    const li = document.createElement('li');
    li.textContent = ctx.t('capsNone');
    caps.append(li);
  }
  const next = (s.next || [])[0];
  const p = $('schedule-next');
  if (!next) { p.textContent = ctx.t('nextNone'); return; }
  const does = next.recall ? ` (${fill(ctx.t('eventRecall'), { n: next.recall })})` : '';
  p.textContent = fill(ctx.t('nextEvent'), { event: next.event, when: when(next.at, s.now) }) + does;
  p.dataset.event = next.event;
}

// Asks the service again, now; then again in 30 s, or just after the next change it
// announces (a cap ending, an event firing) if that comes sooner. Its own clock decides.
export function loadSchedule() {
  if (!loading) loading = fetchSchedule().finally(() => { loading = null; });
  return loading;
}

async function fetchSchedule() {
  clearTimeout(timer);
  timer = 0;
  const r = await ctx.api('GET', 'schedule');
  if (r.status === 200) ctx.app.schedule = r.json;
  else if (r.status === 404) ctx.app.schedule = null; // the service runs without a schedule
  renderSchedule();
  let wait = POLL_MS;
  const s = ctx.app.schedule;
  const now = s && Date.parse(s.now);
  if (s && !Number.isNaN(now)) {
    const stamps = (s.caps || []).map((c) => c.until).concat((s.next || []).slice(0, 1).map((e) => e.at));
    for (const stamp of stamps) {
      const due = Date.parse(stamp) - now;
      if (due >= 0) wait = Math.min(wait, due + 1000);
    }
  }
  if (r.status !== 404) timer = setTimeout(() => { if (ctx.shown()) loadSchedule(); else timer = 0; }, wait);
}

// Words for a refusal of code on path when a cap in force explains it, else null.
// The schedule is read again first: the cap may have started since the last look.
export async function capRefusal(path, code) {
  if (!CAPPED[path]) return null;
  await loadSchedule();
  const held = ceiling(path);
  const level = path.endsWith('MaxVolume') ? code : code & VOLUME_BITS;
  if (!held || level <= held.n) return null;
  return fill(ctx.t('heldByCap'), { vol: what(path), n: held.n, cap: held.cap.name, until: parts(held.cap.until)?.time ?? '' });
}
