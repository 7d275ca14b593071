// The phone page in a real headless chromium against kelvo-serve and kelvo-sim on a pty.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Rig, launchBrowser, signedInPage, settled, PHONE } from './rig.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withRig(body, options) {
  const rig = new Rig(options);
  try {
    await rig.start();
    await body(rig);
  } finally {
    await rig.stop();
  }
}

// Drags a range input with the mouse from fraction `from` of its width (its left end) to `fraction`.
async function dragSlider(page, selector, fraction, from = 0) {
  const box = await page.locator(selector).boundingBox();
  const y = box.y + box.height / 2;
  const x = (f) => box.x + 4 + (box.width - 8) * f;
  await page.mouse.move(x(from), y);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(x(from + ((fraction - from) * i) / 8), y);
  await page.mouse.up();
}

test('staff at phone size: the music volume reaches the processor and the other phone; nothing beyond the role', () =>
  withRig(async (rig) => {
    const phone = await signedInPage(browser, rig, 'bar', '2468');
    const other = await signedInPage(browser, rig, 'bar', '2468');

    assert.equal(await phone.locator('#tech').isVisible(), false, 'no EQ section for the staff');
    assert.equal(await phone.locator('#curve .marker, [id^="f-Mic1"]').count(), 0, 'no EQ control in the page');
    // Only the staff's modes, and the music volume up to its cap.
    assert.deepEqual(await phone.locator('#modes button').allTextContents(), ['2', '4']);
    assert.equal(await phone.locator('#vol-music').getAttribute('max'), '30');
    assert.equal(await phone.locator('#schedule-card').isVisible(), false, 'no schedule card without a schedule');

    // Recall one of them: both phones show the new mode with its name.
    await phone.locator('#modes button[data-mode="4"]').click();
    for (const p of [phone, other])
      await p.waitForFunction(() => document.getElementById('mode-number').textContent === '4' &&
        /04/.test(document.getElementById('mode-name').textContent), null, { timeout: 20000 });
    assert.equal(await phone.locator('#modes button[data-mode="4"]').getAttribute('aria-pressed'), 'true');

    await dragSlider(phone, '#vol-music', 0.3);
    await settled(phone);
    const volume = Number(await phone.locator('#vol-music').inputValue());
    assert.ok(volume > 0 && volume <= 30, `a volume under the staff cap, got ${volume}`);
    // The other phone shows it within a second of the change being answered.
    await other.waitForFunction((v) => document.getElementById('vol-music').value === String(v), volume, { timeout: 1000 });


    // A request forged from the page's own context, with its session cookie.
    const forged = await phone.evaluate(async () => {
      const r = await fetch('/api/v1/fields/Mic1.Eq%5B2%5D.Gain', {
        method: 'PUT', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code: 100 }),
      });
      return r.status;
    });
    assert.equal(forged, 403);

    await phone.context().close();
    await other.context().close();
    await rig.stopServe();
    const sim = await rig.simCodes('System.MusicVolume', 'Mic1.Eq[2].Gain');
    assert.equal(sim['System.MusicVolume'] & 0x7f, volume);
    assert.equal(sim['Mic1.Eq[2].Gain'], 120, 'the forged EQ change never reached the processor');
  }));

// Touch events through the browser's own input pipeline, as a finger gives them.
async function touchDrag(page, from, to, steps = 12) {
  const cdp = await page.context().newCDPSession(page);
  const point = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from.x, from.y) });
  for (let i = 1; i <= steps; i++) {
    const x = from.x + ((to.x - from.x) * i) / steps;
    const y = from.y + ((to.y - from.y) * i) / steps;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(x, y) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('technician: Mic 1 band 3 dragged by touch; codes and curve match the processor and the console', () =>
  withRig(async (rig) => {
    const page = await signedInPage(browser, rig, 'tech', '1357');
    const marker = page.locator('#curve .marker[data-band="2"]');
    await marker.waitFor();
    await marker.focus();
    await page.locator('#band-type').selectOption('1'); // a peak, so the drag shapes the curve
    await settled(page);

    // Band changes go one at a time, each sent from an animation frame: never two on the way.
    let inFlight = 0, most = 0, sent = 0;
    const isBand = (r) => r.method() === 'PATCH' && r.url().endsWith('/api/v1/fields');
    page.on('request', (r) => { if (isBand(r)) { sent++; most = Math.max(most, ++inFlight); } });
    page.on('requestfinished', (r) => { if (isBand(r)) inFlight--; });
    page.on('requestfailed', (r) => { if (isBand(r)) inFlight--; });
    const box = await marker.boundingBox();
    const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await touchDrag(page, from, { x: from.x + 90, y: from.y - 40 });
    await settled(page);
    // The curve drawn is the one of the codes now shown.
    await page.waitForFunction(() => {
      const c = window.kelvoRemote.curve;
      const panel = document.getElementById('band-panel');
      return c.bands[2].gain === Number(panel.dataset.gainCode) && c.bands[2].freq === Number(panel.dataset.freqCode);
    });
    const panel = page.locator('#band-panel');
    const shown = { freq: Number(await panel.getAttribute('data-freq-code')), gain: Number(await panel.getAttribute('data-gain-code')) };
    assert.ok(shown.gain > 120, `the drag went up: gain code ${shown.gain}`);
    assert.ok(shown.freq > 49, `the drag went right: frequency code ${shown.freq}`);
    assert.match(await panel.locator('.code').textContent(), new RegExp(`gain code ${shown.gain}$`));
    assert.ok(sent >= 1 && sent <= 12, `${sent} band changes for 12 finger moves`);
    assert.equal(most, 1, 'one band change on its way at a time');
    const drawn = JSON.parse(await page.locator('#curve .curve').getAttribute('data-points'));
    await page.context().close();

    await rig.stopServe();
    const sim = await rig.simCodes('Mic1.Eq[2].Freq', 'Mic1.Eq[2].Gain', 'Mic1.Eq[2].Type');
    assert.deepEqual([sim['Mic1.Eq[2].Freq'], sim['Mic1.Eq[2].Gain'], sim['Mic1.Eq[2].Type']], [shown.freq, shown.gain, 1]);

    // The console's own curve of the Mic 1 view, from the processor's settings.
    const file = `${rig.dir}/mode.dia`;
    await rig.kelvoctl('backup', file);
    const { execFileSync } = await import('node:child_process');
    const console_ = execFileSync(process.env.KELVOCTL, ['response', file, '2'], { encoding: 'utf8' })
      .trim().split('\n').map((l) => l.split('\t').map(Number));
    assert.ok(drawn.length >= 20);
    let compared = 0;
    for (let k = 0; k < 20; k++) {
      const [hz, db] = drawn[Math.round((k * (drawn.length - 1)) / 19)];
      const match = console_.find(([f]) => Math.abs(f - hz) <= Math.max(0.01, hz * 1e-4));
      assert.ok(match, `the console has a point at ${hz} Hz`);
      assert.ok(Math.abs(match[1] - db) <= 0.1, `${hz} Hz: page ${db} dB, console ${match[1]} dB`);
      compared++;
    }
    assert.equal(compared, 20);
    const peak = console_.reduce((a, b) => (b[1] > a[1] ? b : a));
    assert.ok(peak[1] > 1, 'the band shapes the compared curve');
  }));

test('a refused change is put back in words; off line when the processor goes, its read-back when it is back, without a reload', () =>
  withRig(async (rig) => {
    const page = await signedInPage(browser, rig, 'tech', '1357');
    await page.evaluate(() => { window.sameDocument = true; });
    await dragSlider(page, '#vol-music', 0.2);
    await settled(page);
    const before = Number(await page.locator('#vol-music').inputValue());
    assert.notEqual(before, 40);

    // Above the processor's maximum volume: refused, the slider goes back and says why.
    await page.locator('#vol-music').focus();
    await page.keyboard.press('End');
    await page.waitForFunction(() => /does not take that value.*maximum volume/.test(document.getElementById('message').textContent));
    await page.waitForFunction((v) => document.getElementById('vol-music').value === String(v), before, { timeout: 5000 });

    await rig.sim.vanish();
    await page.locator('#banner').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await page.locator('#banner').textContent(), /Off line/);
    assert.equal(await page.locator('#vol-music').isDisabled(), true, 'controls are greyed out');

    await rig.replaceSim(); // a fresh processor: music volume 40 muted
    await page.locator('#banner').waitFor({ state: 'hidden', timeout: 30000 });
    await page.waitForFunction(() => document.getElementById('vol-music').value === '40', null, { timeout: 10000 });
    assert.equal(await page.locator('#vol-music-mute').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'the page was not reloaded');
    assert.equal(await page.locator('#vol-music').isDisabled(), false);

    // The service itself gone: said so, and the page keeps trying.
    await rig.stopServe();
    await page.locator('#banner').waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await page.locator('#banner').textContent(), /service cannot be reached/);
  }));

test('screenshots at phone size in both languages, light and dark', () =>
  withRig(async (rig) => {
    const dir = process.env.KELVO_WEB_SHOTS || join(process.cwd(), 'screenshots');
    mkdirSync(dir, { recursive: true });
    for (const [lang, locale, title] of [['en', 'en-GB', 'Volumes'], ['zh', 'zh-CN', '音量']]) {
      for (const scheme of ['light', 'dark']) {
        for (const [who, pin] of [['bar', '2468'], ['tech', '1357']]) {
          const page = await signedInPage(browser, rig, who, pin, { locale, colorScheme: scheme });
          assert.equal(await page.locator('#h-volumes').textContent(), title);
          const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
          const [r] = background.match(/\d+/g).map(Number);
          assert.ok(scheme === 'dark' ? r < 64 : r > 192, `${scheme} background ${background}`);
          if (who === 'tech') await page.locator('#curve').scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(dir, `remote-${who === 'bar' ? 'staff' : 'technician'}-${lang}-${scheme}.png`) });
          await page.context().close();
        }
      }
    }
    // The switch changes the language in place.
    const page = await browser.newPage({ ...PHONE, locale: 'en-GB' });
    await page.goto(rig.base + '/');
    await page.locator('#lang').click();
    assert.equal(await page.locator('#signin h2').textContent(), '登录');
    await page.close();
  }));

test('the page and the curve come from the service itself, with their types; bad requests are refused', () =>
  withRig(async (rig) => {
    const token = await rig.token('tech', '1357');
    const auth = { Authorization: 'Bearer ' + token };
    const cases = [
      ['GET', '/', {}, 200, 'text/html; charset=utf-8'],
      ['GET', '/app.js', {}, 200, 'text/javascript; charset=utf-8'],
      ['GET', '/texts.js', {}, 200, 'text/javascript; charset=utf-8'],
      ['GET', '/curve.js', {}, 200, 'text/javascript; charset=utf-8'],
      ['GET', '/schedule.js', {}, 200, 'text/javascript; charset=utf-8'],
      ['GET', '/app.css', {}, 200, 'text/css; charset=utf-8'],
      ['GET', '/missing.js', {}, 404, 'application/json'],
      ['GET', '/%2e%2e/%2e%2e/etc/passwd', {}, 404, 'application/json'],
      ['GET', '/sub/index.html', {}, 404, 'application/json'],
      ['POST', '/', {}, 405, 'application/json'],
      ['GET', '/api/v1/curve?view=2', {}, 401, 'application/json'],
      ['GET', '/api/v1/curve?view=2', auth, 200, 'application/json'],
      ['GET', '/api/v1/curve?view=18', auth, 422, 'application/json'],
      ['GET', '/api/v1/curve?view=two', auth, 400, 'application/json'],
      ['PUT', '/api/v1/curve?view=2', auth, 405, 'application/json'],
      ['GET', '/api/v1/schedule', auth, 404, 'application/json'],
    ];
    for (const [method, path, headers, status, type] of cases) {
      const r = await fetch(rig.base + path, { method, headers });
      assert.equal(r.status, status, `${method} ${path}`);
      assert.equal(r.headers.get('content-type'), type, `${method} ${path}`);
      if (status === 200 && !path.startsWith('/api/')) {
        assert.equal(r.headers.get('x-content-type-options'), 'nosniff');
        assert.match(r.headers.get('content-security-policy'), /default-src 'self'/);
      }
    }
    const curve = await (await fetch(rig.base + '/api/v1/curve?view=2', { headers: auth })).json();
    assert.equal(curve.hz.length, curve.db.length);
    assert.equal(curve.bands.length, 20, 'Mic 1 has 20 bands');
    assert.equal(curve.bands[2].path, 'Mic1.Eq[2]');
    assert.equal(curve.hz[curve.freqOffset + curve.bands[2].freq], curve.bands[2].hz);
  }));

// A schedule in UTC whose cap holds from an hour ago to two hours from now and whose event
// comes after the cap ends, whatever the time of day the test runs at.
function scheduleAroundNow() {
  const hhmm = (hours) => new Date(Date.now() + hours * 3600000).toISOString().slice(11, 16);
  const times = { from: hhmm(-1), to: hhmm(2), at: hhmm(3) };
  const text = `zone = UTC
[event.night]
at = ${times.at}
days = mon,tue,wed,thu,fri,sat,sun
System.MicVolume = 10
[cap.quiet]
from = ${times.from}
to = ${times.to}
System.MusicVolume = 20
`;
  return { times, text };
}

test('schedule: staff and technician see the cap and the next event in both languages; a drag above the cap is refused in words', async () => {
  const { times, text } = scheduleAroundNow();
  await withRig(async (rig) => {
    // Any signed-in role reads the schedule; only the installer runs an event.
    const staff = { Authorization: 'Bearer ' + await rig.token('bar', '2468') };
    for (const [method, path, headers, status] of [
      ['GET', '/api/v1/schedule', {}, 401],
      ['GET', '/api/v1/schedule', staff, 200],
      ['POST', '/api/v1/schedule/run', staff, 403],
    ]) {
      const body = method === 'POST' ? JSON.stringify({ event: 'night' }) : undefined;
      assert.equal((await fetch(rig.base + path, { method, headers, body })).status, status, `staff ${method} ${path}`);
    }

    const phone = await signedInPage(browser, rig, 'bar', '2468');
    const capLine = phone.locator('#schedule-caps li[data-path="System.MusicVolume"]');
    await capLine.waitFor();
    assert.equal(await capLine.textContent(), `Music Vol at most 20: cap \u2018quiet\u2019 until ${times.to}`);
    assert.match(await phone.locator('#schedule-next').textContent(), new RegExp(`^Next: \u2018night\u2019 (today|tomorrow) ${times.at}$`));
    // The fresh processor's 40 was lowered to the cap when the service started, its mute kept.
    await phone.waitForFunction(() => document.getElementById('vol-music').value === '20', null, { timeout: 10000 });

    const puts = [];
    phone.on('response', (r) => { if (r.request().method() === 'PUT') puts.push(r.status()); });
    await dragSlider(phone, '#vol-music', 1, 0.8); // from about 24 to the staff cap, 30
    await settled(phone);
    assert.ok(puts.length >= 1, 'the drag sent changes');
    assert.deepEqual([...new Set(puts)], [422], 'every value above the cap was refused');
    assert.equal(await phone.locator('#message').textContent(),
      `Held by the schedule: Music Vol may not go above 20 while the cap \u2018quiet\u2019 holds, until ${times.to}. ` +
      'The control shows the processor\u2019s value again.');
    assert.equal(await phone.locator('#vol-music').inputValue(), '20');

    await phone.locator('#lang').click();
    assert.equal(await capLine.textContent(), `音乐音量最高 20：上限“quiet”，至 ${times.to}`);
    assert.match(await phone.locator('#schedule-next').textContent(), new RegExp(`^下一项：“night” (今天|明天) ${times.at}$`));
    await phone.context().close();

    const tech = await signedInPage(browser, rig, 'tech', '1357');
    await tech.locator('#schedule-caps li[data-path="System.MusicVolume"]').waitFor();
    assert.match(await tech.locator('#schedule-card').textContent(), /Music Vol at most 20: cap ‘quiet’/);
    await tech.context().close();

    await rig.stopServe();
    const sim = await rig.simCodes('System.MusicVolume');
    assert.equal(sim['System.MusicVolume'], 0x80 | 20, 'the processor holds the cap, still muted');
  }, { schedule: text });
});
