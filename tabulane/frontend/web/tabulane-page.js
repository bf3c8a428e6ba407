// The page of Tabulane's browser edition: the xterm.js terminal the program paints its
// screen into, the keys typed there, the worksheet folder kept in the browser's storage
// (IndexedDB), and the buttons that download a saved worksheet or open one from the
// computer. Loaded before tabulane.js, which reads `Module` from here; the program calls
// back through `tabulanePage`.
"use strict";

(function () {
  const WORKSHEETS = "/worksheets";
  const COLS = 80;
  const ROWS = 25;
  const $ = (id) => document.getElementById(id);
  const pageStatus = (text) => { $("page-status").textContent = text; };

  const readerStored = localStorage.getItem("tabulane.screenReader") === "1";
  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    fontSize: 16,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Courier New", monospace',
    cursorBlink: true,
    screenReaderMode: readerStored,
    theme: { background: "#000000", foreground: "#c0c0c0", cursor: "#c0c0c0" },
  });
  term.open($("screen"));
  $("reader").checked = readerStored;
  $("reader").addEventListener("change", (event) => {
    term.options.screenReaderMode = event.target.checked;
    localStorage.setItem("tabulane.screenReader", event.target.checked ? "1" : "0");
    term.focus();
  });

  // --- the 80 x 25 grid fills the window ---
  function fit() {
    const screen = term.element && term.element.querySelector(".xterm-screen");
    if (!screen) return;
    const room = $("screen").getBoundingClientRect();
    const availableWidth = window.innerWidth - 16;
    const availableHeight = window.innerHeight - room.top - $("tools").offsetHeight - 16;
    // Twice: a font's cell does not scale exactly with its size.
    for (let pass = 0; pass < 2; ++pass) {
      const shown = screen.getBoundingClientRect();
      if (!shown.width || !shown.height) return;
      const scale = Math.min(availableWidth / shown.width, availableHeight / shown.height);
      const size = Math.max(6, Math.floor(term.options.fontSize * scale * 4) / 4);
      if (size === term.options.fontSize) break;
      term.options.fontSize = size;
    }
  }
  window.addEventListener("resize", fit);
  fit();

  // --- keys ---
  // While the terminal has the focus, the keys Tabulane uses are not the browser's: F1
  // (help), F3 (find), F5 (reload), F7 (caret browsing), F10 (menu), F11 (full screen) and
  // Ctrl-W, Ctrl-R and the like. Ctrl-W and Ctrl-T many browsers keep for themselves:
  // leaving with unsaved changes then asks first (beforeunload below).
  const BROWSER_KEYS = /^F([1-9]|1[0-2])$/;
  const BROWSER_CONTROL_KEYS = "wrnptsfghjlodu";
  term.attachCustomKeyEventHandler((event) => {
    if (event.type !== "keydown") return true;
    keyDownAt = performance.now();
    if (BROWSER_KEYS.test(event.key) ||
        (event.ctrlKey && !event.altKey && BROWSER_CONTROL_KEYS.includes(event.key.toLowerCase()))) {
      event.preventDefault();
    }
    return true;
  });

  let runtimeReady = false;
  let wake = null;  // ends the program's wait for a key
  // Work for the program, done in its own turn: each time one of its waits ends, it calls
  // tabulanePage.deliver(). Its code never runs while it is put aside (Asyncify), since
  // the stack it then holds would be written over.
  const requests = [];
  function request(work) {
    requests.push(work);
    if (wake) wake();
  }
  term.onData((data) => request(() => withText(data, (text) => Module._tabulane_type(text))));

  // --- what the figures and the tests read ---
  const state = {
    waits: 0,          // the program's waits for the user so far
    waiting: false,    // it waits for a key now
    written: 0,        // screen updates sent to the terminal
    parsed: 0,         // and taken in by it
    firstWaitAt: null, // ms since navigation: the first screen shown and waiting
    keyLatencies: [],  // ms from a key's keydown to the screen's change drawn
    syncs: 0,          // the worksheet folder written to the browser's storage
    syncing: false,
    opened: 0,         // files from the computer the page has answered for
    ended: false,
    screen() {
      const buffer = term.buffer.active;
      const text = [];
      const reverse = [];
      const cell = buffer.getNullCell();
      for (let row = 0; row < ROWS; ++row) {
        const line = buffer.getLine(row);
        text.push(line.translateToString(false, 0, COLS));
        let map = "";
        for (let col = 0; col < COLS; ++col) {
          line.getCell(col, cell);
          map += cell.isInverse() ? "R" : ".";
        }
        reverse.push(map);
      }
      return { text, reverse, cursor: [buffer.cursorY, buffer.cursorX] };
    },
    pauseLateness() {
      return {
        sleeps: Module._tabulane_pause_sleeps(),
        meanMs: Module._tabulane_pause_late_mean_ms(),
        maxMs: Module._tabulane_pause_late_max_ms(),
      };
    },
  };
  window.tabulane = state;

  let keyDownAt = null;
  let changeFromKey = null;
  term.onRender(() => {
    if (changeFromKey === null) return;
    state.keyLatencies.push(performance.now() - changeFromKey);
    changeFromKey = null;
  });

  const yielded = [];
  const yieldChannel = new MessageChannel();
  yieldChannel.port1.onmessage = () => yielded.shift()?.();

  // Calls into the program (from deliver()): straight to its exports, the text in its heap.
  function withText(text, call) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    try {
      Module.stringToUTF8(text, at, size);
      return call(at);
    } finally {
      Module._free(at);
    }
  }

  // --- the program's side ---
  window.tabulanePage = {
    write(text) {
      ++state.written;
      const fromKey = keyDownAt;
      keyDownAt = null;
      term.write(text, () => {
        ++state.parsed;
        if (fromKey !== null) changeFromKey = fromKey;
      });
    },
    waitForKey(timeoutMs, waitNumber) {
      state.waits = waitNumber;
      state.waiting = true;
      if (state.firstWaitAt === null) {
        term.write("", () => { state.firstWaitAt = performance.now(); });
      }
      return new Promise((resolve) => {
        let timer = 0;
        const done = () => {
          clearTimeout(timer);
          wake = null;
          state.waiting = false;
          resolve();
        };
        wake = done;
        if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
      });
    },
    // One turn of the page's event loop, without the delay timers add.
    yieldOnce() {
      return new Promise((resolve) => {
        yielded.push(resolve);
        yieldChannel.port2.postMessage(0);
      });
    },
    deliver() {
      for (const work of requests.splice(0)) work();
    },
    syncStorage() {
      state.syncing = true;
      Module.FS.syncfs(false, (error) => {
        state.syncing = false;
        ++state.syncs;
        const failure = error ? storageFailure(error) : "";
        request(() => withText(failure, (text) => Module._tabulane_storage_synced(text)));
        listSaved();
      });
    },
    worksheetOpened(id, answer) {
      const resolve = openings.get(id);
      openings.delete(id);
      if (resolve) resolve(answer);
    },
    ended() {
      state.ended = true;
      for (const resolve of openings.values()) resolve("Tabulane has ended");
      openings.clear();
      pageStatus("Tabulane has ended. Reload the page to start again.");
    },
  };

  function storageFailure(error) {
    if (error && error.name === "QuotaExceededError") return "the browser's storage is full";
    const text = (error && (error.message || error.name)) || String(error);
    return text.slice(0, 40);
  }

  // --- saved worksheets: download, open from the computer ---
  function listSaved() {
    if (!runtimeReady) return;
    const select = $("saved");
    const chosen = select.value;
    const names = Module.FS.readdir(WORKSHEETS)
      .filter((name) => !name.startsWith(".") && /\.WKS$/i.test(name))
      .sort();
    select.replaceChildren(...names.map((name) => new Option(name, name)));
    if (names.includes(chosen)) select.value = chosen;
    $("download").disabled = names.length === 0;
  }

  $("download").addEventListener("click", () => {
    const name = $("saved").value;
    if (!name) return;
    const bytes = Module.FS.readFile(`${WORKSHEETS}/${name}`);
    const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    term.focus();
  });

  // A worksheet file from the computer joins the saved worksheets. The program opens it in
  // its own turn, after its wait (a write there may wait on the file system, which a call
  // from the page cannot), and answers through worksheetOpened().
  $("open").addEventListener("click", () => $("open-file").click());
  $("open-file").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    if (state.ended) {
      pageStatus("Tabulane has ended. Reload the page to open a worksheet.");
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.toUpperCase();
    pageStatus(`Opening ${name}...`);
    let answer = await offerWorksheet(name, bytes, false);
    if (answer === "exists" && confirm(`${name} is among your worksheets already. Replace it?`)) {
      answer = await offerWorksheet(name, bytes, true);
    }
    // Said to be there only once the folder shows it.
    if (answer === "" && !Module.FS.readdir(WORKSHEETS).includes(name)) {
      answer = "the file could not be written";
    }
    if (answer === "") {
      pageStatus(`${name} is among your worksheets: File Retrieve (/FR) opens it.`);
      listSaved();
    } else if (answer === "exists") {
      pageStatus(`${name} was not opened: your worksheet of that name is kept.`);
    } else {
      pageStatus(`Not opened: ${answer}`);
    }
    ++state.opened;
    term.focus();
  });

  const openings = new Map();  // id: the promise's resolve, until the program answers
  let nextOpening = 1;
  function offerWorksheet(name, bytes, replace) {
    const id = nextOpening++;
    return new Promise((resolve) => {
      openings.set(id, resolve);
      request(() => {
        const at = Module._malloc(Math.max(1, bytes.length));
        try {
          Module.HEAPU8.set(bytes, at);
          withText(name, (text) => Module._tabulane_offer_worksheet(id, text, at, bytes.length, replace ? 1 : 0));
        } finally {
          Module._free(at);
        }
      });
    });
  }

  // Unsaved work: a recovery copy when the page is hidden, a question before leaving.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden" && runtimeReady && !state.ended) {
      request(() => Module._tabulane_keep_unsaved_work());
    }
  });
  window.addEventListener("beforeunload", (event) => {
    if (runtimeReady && !state.ended && Module._tabulane_unsaved()) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  term.onBell(() => {
    $("screen").classList.add("bell");
    setTimeout(() => $("screen").classList.remove("bell"), 120);
  });

  // --- the program ---
  window.Module = {
    preRun: [() => {
      // The worksheet folder lives in the browser's storage: read back before the program
      // starts, so last visit's worksheets are there.
      Module.FS.mkdir(WORKSHEETS);
      Module.FS.mount(Module.FS.filesystems.IDBFS, {}, WORKSHEETS);
      Module.addRunDependency("worksheets");
      Module.FS.syncfs(true, (error) => {
        if (error) pageStatus(`Saved worksheets could not be read: ${storageFailure(error)}`);
        Module.removeRunDependency("worksheets");
      });
    }],
    onRuntimeInitialized() {
      runtimeReady = true;
      listSaved();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  term.focus();
})();
