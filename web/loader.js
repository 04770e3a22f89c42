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
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const ctx = copy.getContext("2d");
    ctx.drawImage(canvas, 0, 0);
    const pixels = ctx.getImageData(0, 0, copy.width, copy.height).data;
    let bin = "";
    for (let i = 0; i < pixels.length; i += 0x8000)
      bin += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    page.dumped[name] = { width: copy.width, height: copy.height, rgba: btoa(bin) };
  }

  function onPresent() {
    const name = page.dumps[page.presented];
    if (name) capture(name);
    page.presented++;
    if (page.firstFrameMs < 0) {
      page.firstFrameMs = performance.now();
      status.textContent = "";
    }
    if (page.holdAt >= 0 && page.presented >= page.holdAt) {
      return new Promise((resolve) => { page.release = () => { page.release = null; resolve(); }; });
    }
    return null;
  }

  window.Module = {
    canvas: canvas,
    print: (text) => line("out", text),
    printErr: (text) => line("err", text),
    qvOnPresent: onPresent,
    setStatus: (text) => { if (text) status.textContent = text; },
    monitorRunDependencies: () => {},
    onAbort: (what) => { line("error", "abort: " + what); status.textContent = "The game stopped: " + what; },
    onExit: (code) => { page.exitCode = code; line("out", "exit " + code); },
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
