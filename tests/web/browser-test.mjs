// Plays a scripted Quadrix match in the page, in Debian's headless chromium
// driven through the DevTools protocol, with real key events; reads the
// canvas back at chosen frames and compares it with the frames the native
// build's software renderer presents for the same input; checks that Web
// Audio played sound after the first key press. Any page error, failed
// request or console error fails the run, which then prints everything the
// page printed.
//
//   node browser-test.mjs --page build-web/page --quadrix build/bin/quadrix
//        [--source .] [--out dir] [--chromium /usr/bin/chromium] [--figures]
//
// --figures also measures, three times each: load to first presented frame,
// and main-thread time per frame of the title scene (the native headless
// figure beside it).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { gzipSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { readPng, writePng } from "./png.mjs";

const args = process.argv.slice(2);
function arg(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const pageDir = path.resolve(arg("--page", "build-web/page"));
const quadrix = path.resolve(arg("--quadrix", "build/bin/quadrix"));
const sourceDir = path.resolve(arg("--source", "."));
const outDir = path.resolve(arg("--out", "build-web/test-out"));
const chromium = arg("--chromium", "/usr/bin/chromium");
const figures = args.includes("--figures");
const traceFile = arg("--asyncify-trace", "");
const timeoutMs = Number(arg("--timeout", "240")) * 1000;

// ---------------------------------------------------------------------------
// The match: frames are presentations; an input at frame N reaches the game
// after its N-th presentation, a dump is presentation N itself (as the
// headless backend's input script counts them).
const kTitleStart = 281, kPlayStart = kTitleStart + 17 + 40;
const events = [];
const add = (frame, kind, what) => events.push({ frame, kind, what });
function tap(frame, keys) {
  for (const k of keys) add(frame, "down", k);
  for (const k of keys) add(frame + 1, "up", k);
  return frame + 2;
}
function matchScript() {
  add(120, "dump", "credit");
  add(260, "dump", "wipe");
  add(kTitleStart, "down", "Z");
  add(kTitleStart + 3, "dump", "title");
  add(kTitleStart + 20, "up", "Z");
  let frame = kPlayStart, cx = 6, cy = 6;
  add(frame + 1, "dump", "play");
  const place = (x, y) => {
    while (cx !== x || cy !== y) {
      const keys = [];
      if (x !== cx) keys.push(x < cx ? "LEFT" : "RIGHT");
      if (y !== cy) keys.push(y < cy ? "UP" : "DOWN");
      frame = tap(frame, keys);
      cx += Math.sign(x - cx);
      cy += Math.sign(y - cy);
    }
    frame = tap(frame, ["Z"]);
    cx = cy = 6;
  };
  for (const [x, y] of [[3, 3], [6, 6], [5, 5], [7, 6], [3, 5], [7, 7]]) place(x, y);
  add(frame - 1, "dump", "before");
  place(5, 3);
  add(frame + 5, "dump", "won");
  return frame + 6;
}
const lastFrame = matchScript();
// Pixels allowed beyond 8 per channel (the GPU match test's figures): the
// device edges whole 3 x 3 blocks around glyph pixels and widens the first
// and last rows of filled circles.
const allowed = { credit: 600 };
const kTolerance = 8, kAllowed = 200;
const keyOf = { Z: "KeyZ", X: "KeyX", LEFT: "ArrowLeft", RIGHT: "ArrowRight", UP: "ArrowUp",
                DOWN: "ArrowDown", ESCAPE: "Escape" };

// ---------------------------------------------------------------------------
function fail(message, pageLog) {
  console.error(`FAIL: ${message}`);
  if (pageLog && pageLog.length) {
    console.error("--- page output ---");
    for (const l of pageLog) console.error(l);
  }
  process.exit(1);
}

function runNative(dir, script, extraEnv = {}) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "input.script"), script);
  const env = { ...process.env, QV_PLATFORM: "headless", QV_INPUT_SCRIPT: path.join(dir, "input.script"),
                QV_FRAME_DIR: dir, QV_MAX_FRAMES: "3000", ...extraEnv };
  for (const k of ["QV_GL", "QV_FRAME_EVERY", "QV_AUDIO_CAPTURE", "QV_LOG", "QV_MAX_SECONDS"])
    if (!(k in extraEnv)) delete env[k];
  return new Promise((resolve, reject) => {
    const child = spawn(quadrix, [], { cwd: sourceDir, env, stdio: ["ignore", "ignore", "pipe"] });
    let err = "";
    child.stderr.on("data", (d) => { err += d; });
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`native quadrix exited ${code}: ${err}`))));
  });
}

function serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".data": "application/octet-stream", ".png": "image/png" };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(dir, path.normalize(name === "/" ? "/index.html" : name));
    // Only files inside the page folder are served.
    if (!file.startsWith(dir + path.sep)) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-store" }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Counts what reaches the speakers: every node connected to a context's
// destination also feeds an analyser that is read every few milliseconds;
// the peak after the first trusted key press is what the test checks.
function audioProbe() {
  const probe = { firstKeyAt: -1, peakBefore: 0, peakAfter: 0, contexts: 0, states: [] };
  window.qvAudioProbe = probe;
  addEventListener("keydown", (e) => { if (e.isTrusted && probe.firstKeyAt < 0) probe.firstKeyAt = performance.now(); }, true);
  const analysers = new Map();
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      let a = analysers.get(this.context);
      if (!a) {
        a = this.context.createAnalyser();
        a.fftSize = 2048;
        analysers.set(this.context, a);
        probe.contexts++;
      }
      connect.call(this, a);
    }
    return result;
  };
  const buf = new Float32Array(2048);
  setInterval(() => {
    for (const [ctx, a] of analysers) {
      if (ctx.state !== "running") continue;
      a.getFloatTimeDomainData(buf);
      let peak = 0;
      for (const v of buf) peak = Math.max(peak, Math.abs(v));
      if (probe.firstKeyAt < 0) probe.peakBefore = Math.max(probe.peakBefore, peak);
      else probe.peakAfter = Math.max(probe.peakAfter, peak);
    }
  }, 10);
}

async function openPage(browser, url, plan, pageLog) {
  const page = await browser.newPage();
  page.on("console", (m) => {
    pageLog.push(`console.${m.type()}: ${m.text()}`);
    if (m.type() === "error") pageLog.failed ??= `console error: ${m.text()}`;
  });
  page.on("pageerror", (e) => { pageLog.push(`pageerror: ${e.message}`); pageLog.failed ??= `page error: ${e.message}`; });
  page.on("requestfailed", (r) => { pageLog.push(`request failed: ${r.url()}`); pageLog.failed ??= `request failed: ${r.url()}`; });
  page.on("response", (r) => { if (r.status() >= 400) pageLog.failed ??= `HTTP ${r.status()} for ${r.url()}`; });
  await page.evaluateOnNewDocument(audioProbe);
  await page.evaluateOnNewDocument((p) => { window.qvTestPlan = p; }, plan);
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url, { waitUntil: "load" });
  return page;
}

async function pageState(page) {
  return page.evaluate(() => {
    const p = window.qvPage;
    return { presented: p.presented, held: !!p.release, errors: p.errors.slice(), log: p.log.slice(),
             exitCode: p.exitCode, keys: p.keysSeen };
  });
}

// Waits until the game is held after `frame` presentations.
async function waitHeld(page, frame, pageLog) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (pageLog.failed) return;
    const s = await page.evaluate(() => ({ presented: qvPage.presented, held: !!qvPage.release,
                                           exitCode: qvPage.exitCode, errors: qvPage.errors.length }));
    if (s.errors || s.exitCode !== undefined) return;
    if (s.held && s.presented === frame) return;
    if (s.held && s.presented !== frame) throw new Error(`held at ${s.presented}, expected ${frame}`);
    if (Date.now() > deadline) throw new Error(`frame ${frame} not reached (at ${s.presented})`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

function compare(label, name, ref, got) {
  if (ref.width !== got.width || ref.height !== got.height)
    return `${label}: ${got.width}x${got.height}, expected ${ref.width}x${ref.height}`;
  let over = 0, first = null;
  for (let i = 0; i < ref.width * ref.height; i++) {
    for (let c = 0; c < 3; c++) {
      if (Math.abs(ref.rgba[i * 4 + c] - got.rgba[i * 4 + c]) > kTolerance) {
        if (over++ === 0) first = [i % ref.width, Math.floor(i / ref.width)];
        break;
      }
    }
  }
  const limit = allowed[name] ?? kAllowed;
  console.log(`${label}: ${over} pixels beyond ${kTolerance} (allowed ${limit})`);
  return over > limit ? `${label}: ${over} pixels differ beyond ${kTolerance}, first at (${first})` : null;
}

async function launch(userDir) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: userDir,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--disable-quic",
           "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--disable-default-apps", "--mute-audio=false",
           "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
           "--disable-backgrounding-occluded-windows"],
    protocolTimeout: timeoutMs,
  });
}

async function match(browser, url) {
  const pageLog = [];
  const stops = [...new Set(events.filter((e) => e.kind !== "dump").map((e) => e.frame))].sort((a, b) => a - b);
  const dumps = {};
  for (const e of events) if (e.kind === "dump") dumps[e.frame] = e.what;
  // Keys sent while the game is held with N - 1 frames presented reach it
  // right after frame N - 1, as the events of frame N.
  const page = await openPage(browser, url, { holdAt: stops[0] - 1, dumps }, pageLog);
  try {
    let keys = 0;
    for (let i = 0; i < stops.length; i++) {
      await waitHeld(page, stops[i] - 1, pageLog);
      const s = await pageState(page);
      if (pageLog.failed || s.errors.length || s.exitCode !== undefined)
        fail(pageLog.failed || s.errors[0] || `the game ended early (exit ${s.exitCode})`, [...pageLog, ...s.log]);
      for (const e of events.filter((x) => x.frame === stops[i] && x.kind !== "dump")) {
        if (e.kind === "down") await page.keyboard.down(keyOf[e.what]);
        else await page.keyboard.up(keyOf[e.what]);
        keys++;
      }
      // The keys have reached the page before the game goes on.
      await page.waitForFunction((n) => qvPage.keysSeen >= n, { polling: 5, timeout: timeoutMs }, keys);
      const next = (i + 1 < stops.length ? stops[i + 1] : lastFrame + 2) - 1;
      await page.evaluate((n) => { qvPage.holdAt = n; qvPage.release(); }, next);
    }
    await waitHeld(page, lastFrame + 1, pageLog);
    const s = await pageState(page);
    if (pageLog.failed || s.errors.length) fail(pageLog.failed || s.errors[0], [...pageLog, ...s.log]);
    const shots = await page.evaluate(() => {
      const out = {};
      for (const [name, f] of Object.entries(qvPage.dumped)) out[name] = f;
      return out;
    });
    const probe = await page.evaluate(() => window.qvAudioProbe);
    const trace = await page.evaluate(() => (window.qvAsyncifyTrace ? window.qvAsyncifyTrace() : null));
    if (traceFile) {
      if (!trace) fail("--asyncify-trace needs a page built with -DQV_WEB_ASYNCIFY_TRACE=ON", pageLog);
      fs.writeFileSync(traceFile, "# Functions asyncify instruments in the browser build: those on the stack\n" +
                       "# when the game yields to the browser (cmake/web.cmake says how to renew it).\n" +
                       trace.join("\n") + "\n");
    }
    await page.close();
    return { shots, probe, log: [...pageLog, ...s.log] };
  } catch (e) {
    const s = await pageState(page).catch(() => ({ log: [] }));
    fail(e.message, [...pageLog, ...s.log]);
  }
}

// Load to first frame, and main-thread time per title frame (CPU the page
// spends on a frame: script, GL and the canvas upload), measured by the
// browser's own task accounting over 120 title frames.
async function measure(browser, url) {
  const pageLog = [];
  const from = kTitleStart + 100, to = kTitleStart + 220;
  const page = await openPage(browser, url, { holdAt: from, dumps: {} }, pageLog);
  await waitHeld(page, from, pageLog);
  const loadMs = await page.evaluate(() => qvPage.firstFrameMs);
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const task = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  const t0 = await task();
  await page.evaluate((n) => { qvPage.holdAt = n; qvPage.release(); }, to);
  await waitHeld(page, to, pageLog);
  const t1 = await task();
  await page.close();
  if (pageLog.failed) fail(pageLog.failed, pageLog);
  return { loadMs, frameMs: ((t1 - t0) * 1000) / (to - from) };
}

// The native headless game's CPU time per title frame: user and system time
// of two runs that differ only in how long they stay on the title (the
// difference leaves start-up out).
async function nativeFrameMs(tmp) {
  const cpu = (frames) => new Promise((resolve, reject) => {
    const dir = path.join(tmp, `native-${frames}`);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, "input.script"), `${frames} close\n`);
    const env = { ...process.env, QV_PLATFORM: "headless", QV_INPUT_SCRIPT: path.join(dir, "input.script") };
    for (const k of ["QV_GL", "QV_FRAME_EVERY", "QV_FRAME_DIR", "QV_AUDIO_CAPTURE", "QV_MAX_FRAMES"]) delete env[k];
    // The shell's `times` prints its children's user and system time.
    const child = spawn("/bin/sh", ["-c", '"$0" >/dev/null 2>&1; times', quadrix], { cwd: sourceDir, env });
    let out = "";
    child.stdout.on("data", (d) => { out += d; });
    child.on("error", reject);
    child.on("exit", () => {
      const m = out.trim().split("\n").pop().match(/(\d+)m([\d.]+)s\s+(\d+)m([\d.]+)s/);
      if (!m) reject(new Error(`no times from the shell: ${out}`));
      else resolve((Number(m[1]) * 60 + Number(m[2]) + Number(m[3]) * 60 + Number(m[4])) * 1000);
    });
  });
  const a = await cpu(kTitleStart + 100), b = await cpu(kTitleStart + 220);
  return (b - a) / 120;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  for (const f of ["index.html", "loader.js", "quadrix.js", "quadrix.wasm", "quadrix.data"])
    if (!fs.existsSync(path.join(pageDir, f))) fail(`${path.join(pageDir, f)} is missing (scripts/build-web)`);
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "qv-web-test-"));
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  let browser;
  try {
    // The reference: the native build's software renderer, same input.
    const text = events.map((e) => `${e.frame} ${e.kind === "dump" ? "dump " + e.what : e.kind + " " + e.what}\n`).join("")
               + `${lastFrame + 2} close\n`;
    await runNative(path.join(tmp, "native"), text);
    browser = await launch(path.join(tmp, "profile"));
    const problems = [];
    let log = [];
    // The page's default software renderer, then WebGL 2 through the GL device.
    for (const renderer of ["software", "gl"]) {
      const run = await match(browser, `${url}?renderer=${renderer}`);
      log = log.concat([`--- ${renderer} ---`], run.log);
      const names = [...new Set(events.filter((e) => e.kind === "dump").map((e) => e.what))];
      for (const name of names) {
        const ref = readPng(fs.readFileSync(path.join(tmp, "native", `${name}.png`)));
        const shot = run.shots[name];
        if (!shot) { problems.push(`${renderer} ${name}: no canvas read back`); continue; }
        const got = { width: shot.width, height: shot.height, rgba: Buffer.from(shot.rgba, "base64") };
        fs.writeFileSync(path.join(outDir, `${renderer}-${name}.png`), writePng(got.width, got.height, got.rgba));
        const p = compare(`${renderer} ${name}`, name, ref, got);
        if (p) {
          problems.push(p);
          fs.writeFileSync(path.join(outDir, `${name}.expected.png`), writePng(ref.width, ref.height, ref.rgba));
        }
      }
      const probe = run.probe;
      console.log(`${renderer} audio: ${probe.contexts} context(s), peak ${probe.peakBefore.toFixed(3)} before ` +
                  `the first key, ${probe.peakAfter.toFixed(3)} after`);
      if (!(probe.firstKeyAt >= 0)) problems.push(`${renderer}: no trusted key press reached the page`);
      if (!(probe.peakAfter > 0.001)) problems.push(`${renderer}: Web Audio played only silence after the first key press`);
    }
    if (problems.length) fail(problems.join("\n"), log);
    if (figures) {
      // Sizes as a server would send them: gzip at its usual level.
      for (const f of ["quadrix.wasm", "quadrix.js", "quadrix.data"]) {
        const body = fs.readFileSync(path.join(pageDir, f));
        console.log(`size ${f}: ${(body.length / 1024).toFixed(0)} KiB, ` +
                    `${(gzipSync(body, { level: 6 }).length / 1024).toFixed(0)} KiB gzip`);
      }
      const loads = [], frames = [], natives = [];
      for (let i = 0; i < 3; i++) {
        const m = await measure(browser, url);
        loads.push(m.loadMs);
        frames.push(m.frameMs);
        natives.push(await nativeFrameMs(tmp));
      }
      console.log(`figures (median of 3): load to first frame ${median(loads).toFixed(0)} ms; ` +
                  `title frame ${median(frames).toFixed(2)} ms main thread in the page, ` +
                  `${median(natives).toFixed(2)} ms native headless`);
    }
    console.log("PASS: browser match");
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => fail(e.stack || String(e)));
