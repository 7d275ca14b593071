// kelvo-sim on a pty, kelvo-serve in front of it on loopback, kelvoctl to read the
// simulator's memory once the service has let go of the port, and Debian's chromium.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, symlinkSync, rmSync, appendFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const run = promisify(execFile);
const need = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (the test is started by ctest)`);
  return v;
};
export const SERVE = need('KELVO_SERVE');
export const SIM = need('KELVO_SIM');
export const KELVOCTL = need('KELVOCTL');

// Waits for the first line of a child's stdout that matches.
function firstLine(child, pattern, what) {
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`${what} said nothing matching ${pattern}: ${out} ${err}`)), 20000);
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) { clearTimeout(timer); resolve(m); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${what} ended (${code}): ${err}`)); });
  });
}

function ended(child) {
  return child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once('exit', resolve));
}

export class Sim {
  async start() {
    this.child = spawn(SIM, [], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.pty = (await firstLine(this.child, /^PTY (\S+)\n/m, 'kelvo-sim'))[1];
    return this;
  }
  // An unplugged adapter: the process and its pty are gone.
  async vanish() {
    if (!this.child) return;
    this.child.kill('SIGKILL');
    await ended(this.child);
  }
}

// A processor, a service in front of it with staff and technician users, and a port link
// that a test may point at another processor. options.schedule: the text of a schedule file.
export class Rig {
  constructor(options = {}) {
    this.options = options;
    this.dir = mkdtempSync(join(tmpdir(), 'kelvo-web-'));
    this.port = join(this.dir, 'processor');
    this.access = join(this.dir, 'access.ini');
  }

  async start() {
    this.sim = await new Sim().start();
    symlinkSync(this.sim.pty, this.port);
    await this.addUser('bar', 'staff', '2468');
    await this.addUser('tech', 'technician', '1357');
    appendFileSync(this.access, '\n[staff]\nmodes=2, 4\n\n[caps]\nSystem.MusicVolume=30\n');
    const args = ['--port', this.port, '--listen', '127.0.0.1:0', '--access', this.access];
    if (this.options.schedule !== undefined) {
      const file = join(this.dir, 'schedule.ini');
      writeFileSync(file, this.options.schedule);
      args.push('--schedule', file);
    }
    this.serve = spawn(SERVE, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.serveLog = '';
    this.serve.stderr.on('data', (d) => { this.serveLog += d; });
    const m = await firstLine(this.serve, /^HTTP (127\.0\.0\.1:\d+)\n/m, 'kelvo-serve');
    this.base = 'http://' + m[1];
    await this.waitOnline();
    return this;
  }

  addUser(name, role, pin) {
    return new Promise((resolve, reject) => {
      const p = spawn(SERVE, ['--access', this.access, '--add-user', name, '--role', role], { stdio: ['pipe', 'ignore', 'pipe'] });
      let err = '';
      p.stderr.on('data', (d) => { err += d; });
      p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error('add-user: ' + err))));
      p.stdin.end(pin + '\n');
    });
  }

  async token(user, pin) {
    const r = await fetch(this.base + '/api/v1/session', { method: 'POST', body: JSON.stringify({ user, pin }) });
    return (await r.json()).token;
  }

  // The service's own view of the link, asked as the technician.
  async waitOnline(online = true) {
    const token = await this.token('tech', '1357');
    for (let i = 0; i < 400; i++) {
      const r = await fetch(this.base + '/api/v1/state', { headers: { Authorization: 'Bearer ' + token } });
      if (r.status === 200 && (await r.json()).link.online === online) return;
      await new Promise((res) => setTimeout(res, 50));
    }
    throw new Error('the service did not go ' + (online ? 'on' : 'off') + ' line: ' + this.serveLog);
  }

  // Another processor behind the same port name, as after a power cycle.
  async replaceSim() {
    await this.sim.vanish();
    this.sim = await new Sim().start();
    rmSync(this.port, { force: true }); // the link itself, dangling once the old pty is gone
    symlinkSync(this.sim.pty, this.port);
  }

  // Ends the service (SIGTERM) so that kelvoctl may open the simulator's port.
  async stopServe() {
    if (!this.serve || this.serve.exitCode !== null) return;
    this.serve.kill('SIGTERM');
    await ended(this.serve);
  }

  async kelvoctl(...args) {
    const { stdout } = await run(KELVOCTL, [...args, '--port', this.sim.pty], { timeout: 60000 });
    return stdout;
  }

  // The codes the simulator holds for these fields.
  async simCodes(...fields) {
    const out = await this.kelvoctl('get', ...fields);
    const codes = {};
    for (const line of out.trim().split('\n')) {
      const [name, code] = line.split('\t');
      codes[name] = Number(code);
    }
    return codes;
  }

  async stop() {
    await this.stopServe();
    if (this.sim) await this.sim.vanish();
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// Debian's chromium, never a downloaded one.
export function chromiumPath() {
  if (process.env.KELVO_CHROMIUM) return process.env.KELVO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const p = join(dir, 'chromium');
    if (existsSync(p)) return p;
  }
  return '/usr/bin/chromium';
}

export function launchBrowser() {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--disable-features=Translate,MediaRouter', '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export const PHONE = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

// A page at phone size, signed in.
export async function signedInPage(browser, rig, user, pin, options = {}) {
  const context = await browser.newContext({ ...PHONE, locale: 'en-GB', ...options });
  const page = await context.newPage();
  await page.goto(rig.base + '/');
  await page.locator('#user').fill(user);
  await page.locator('#pin').fill(pin);
  await page.locator('#signin button[type=submit]').click();
  await page.locator('#vol-music').waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.body.dataset.online === 'true');
  return page;
}

// Until the page has no change waiting or on its way.
export function settled(page) {
  return page.waitForFunction(() => window.kelvoRemote && !window.kelvoRemote.busy(), null, { timeout: 15000 });
}
