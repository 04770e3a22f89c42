// Linked only into a build configured with QV_WEB_ASYNCIFY_TRACE=ON (every
// function instrumented): records which wasm functions are on the stack
// whenever the game gives the browser its turn. The union of them is the
// list the normal build instruments (cmake/web-asyncify-only.txt);
// tests/web/browser-test.mjs --asyncify-trace FILE writes it after a match.
(function () {
  Error.stackTraceLimit = 500;
  const seen = new Set();
  const sleep = Asyncify.handleSleep;
  Asyncify.handleSleep = function (startAsync) {
    if (Asyncify.state === Asyncify.State.Normal) {
      for (const line of String(new Error().stack).split("\n")) {
        // "    at Name (http://host/quadrix.wasm:wasm-function[12]:0x345)"
        const m = line.match(/^\s*at (.*) \((?:wasm:\/\/|[^()]*\.wasm|[^()]*wasm-function)/);
        if (m) seen.add(m[1]);
      }
    }
    return sleep.call(this, startAsync);
  };
  window.qvAsyncifyTrace = () => Array.from(seen).sort();
})();
