// Starts Quadrix in the page: hands the game its canvas, shows the load
// state, and keeps what the game and the page print so that a test (or a
// player opening the console) can read it back.
"use strict";
(function () {
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  // Everything printed, and every error, in order: tests read qvPage.log and
  // fail on qvPage.errors.
  const page = {
    log: [],
    errors: [],
    presented: 0,          // frames the game has presented
    firstFrameMs: -1,      // performance.now() at the first presented frame
    holdAt: -1,            // a test may hold the game after this many frames
    release: null,         // set while the game is held: lets it go on
    dumps: {},             // presentation index -> name: the canvas is read back then
    dumped: {},            // name -> {width, height, rgba (base64)}
    keysSeen: 0,           // trusted key events that reached the page
  };
  // A test's plan, set before this script runs.
  const plan = window.qvTestPlan || {};
  if (plan.holdAt >= 0) page.holdAt = plan.holdAt;
  if (plan.dumps) page.dumps = plan.dumps;
  window.qvPage = page;
  function line(kind, text) {
    page.log.push(kind + ": " + text);
    if (kind === "error") page.errors.push(text);
  }
  window.addEventListener("error", (e) => line("error", (e.message || "error") + " at " +
                                                (e.filename || "?") + ":" + (e.lineno || 0)));
  window.addEventListener("unhandledrejection", (e) => line("error", "unhandled rejection: " + e.reason));

  // Called by the platform layer after each presented frame; the game goes
  // on when the returned promise (if any) settles. A test holds the game at
  // a chosen frame to deliver its input between two frames.
  // The canvas is read while the frame just drawn is still its drawing
  // buffer (a WebGL canvas may clear it once the browser has shown it).
  function capture(name) {
    const shown = document.querySelector("#canvas");
    const copy = document.createElement("canvas");
    copy.width = shown.width;
    copy.height = shown.height;
    const ctx = copy.getContext("2d");
    ctx.drawImage(shown, 0, 0);
    const pixels = ctx.getImageData(0, 0, copy.width, copy.height).data;
    let bin = "";
    for (let i = 0; i < pixels.length; i += 0x8000)
      bin += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    page.dumped[name] = { width: copy.width, height: copy.height, rgba: btoa(bin) };
  }

  // A presented frame is a picture put on the game's canvas: the software
  // screen's 2D put (or its stretched draw), or the GL device's blit into
  // the canvas's own framebuffer.
  function onPresent() {
    const name = page.dumps[page.presented];
    if (name) capture(name);
    page.presented++;
    if (page.firstFrameMs < 0) {
      page.firstFrameMs = performance.now();
      status.textContent = "";
    }
  }
  const isGame = (c) => c && c.id === "canvas";
  const c2d = CanvasRenderingContext2D.prototype;
  for (const method of ["putImageData", "drawImage"]) {
    const original = c2d[method];
    c2d[method] = function (...a) {
      const r = original.apply(this, a);
      if (isGame(this.canvas)) onPresent();
      return r;
    };
  }
  const gl2 = window.WebGL2RenderingContext && WebGL2RenderingContext.prototype;
  if (gl2) {
    const blit = gl2.blitFramebuffer;
    gl2.blitFramebuffer = function (...a) {
      const r = blit.apply(this, a);
      if (isGame(this.canvas) && this.getParameter(this.DRAW_FRAMEBUFFER_BINDING) === null) onPresent();
      return r;
    };
  }

  // The game gives the browser its turn through asyncify. A test holds it
  // at the first such turn once holdAt frames are presented: keys it sends
  // then are read by the game's next message pump, right after the next
  // presented frame.
  function holdAtYields() {
    const asyncify = window.Asyncify;
    if (!asyncify || !asyncify.handleSleep) return;
    const sleep = asyncify.handleSleep;
    asyncify.handleSleep = function (startAsync) {
      return sleep.call(this, (wakeUp) => {
        if (page.holdAt >= 0 && page.presented >= page.holdAt) {
          page.release = () => { page.release = null; startAsync(wakeUp); };
        } else {
          startAsync(wakeUp);
        }
      });
    };
  }

  window.Module = {
    canvas: canvas,
    print: (text) => line("out", text),
    printErr: (text) => line("err", text),
    setStatus: (text) => { if (text) status.textContent = text; },
    monitorRunDependencies: () => {},
    onAbort: (what) => { line("error", "abort: " + what); status.textContent = "The game stopped: " + what; },
    onExit: (code) => { page.exitCode = code; line("out", "exit " + code); },
    onRuntimeInitialized: holdAtYields,
    // index.html?renderer=gl draws through WebGL 2 (QV_RENDERER for the
    // engine); the software renderer is the default.
    preRun: [() => {
      const renderer = new URLSearchParams(location.search).get("renderer");
      if (renderer === "gl" || renderer === "software") window.ENV.QV_RENDERER = renderer;
    }],
  };
  const countKey = (e) => { if (e.isTrusted) page.keysSeen++; };
  window.addEventListener("keydown", countKey, true);
  window.addEventListener("keyup", countKey, true);
  // The keys the game uses must not scroll the page.
  window.addEventListener("keydown", (e) => {
    if (["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", " "].includes(e.key)) e.preventDefault();
  });
  canvas.addEventListener("click", () => canvas.focus());
  window.addEventListener("load", () => canvas.focus());
})();
