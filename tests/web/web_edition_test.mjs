// The browser edition (build/web, scripts/build-web) in headless Chromium: lessons A1 and
// D1 played by typing keys into the page, its xterm.js screen compared at every wait with
// the headless terminal edition's screen at the same wait (`tabulane --autorun --waits`):
// the same 25 x 80 text, the same reverse-video cells, the cursor in the same place. Then
// a worksheet saved in the page is there after a reload, retrieved and downloaded, and a
// save the browser's storage refuses says so on the status line. Exits 77 (CTest's skip)
// with a message where the edition is not built or the browser cannot start.
//
// node web_edition_test.mjs TABULANE LESSONS_DIR NODE_MODULES WORK_DIR WEB_DIR SERVER [WEB_BUILD]
//
// WEB_BUILD, when it holds a configured build tree of preset `web`, is built first, so the
// page tested is the one these sources make (a folder left from an older build would be
// compared with a newer terminal edition).
import { execFileSync, spawn } from "node:child_process";
import { accessSync, constants, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { delimiter, join, resolve } from "node:path";
import { findOnPath } from "./find_on_path.mjs";

const args = process.argv.slice(2).map((a) => resolve(a));
const [tabulane, lessonsDir, nodeModules, workDir, webDir, server, webBuild] = args;
if (!server) {
  console.error("usage: node web_edition_test.mjs TABULANE LESSONS_DIR NODE_MODULES WORK_DIR WEB_DIR SERVER");
  process.exit(2);
}
const SKIP = 77;
const LESSONS = ["A1", "D1"];
const WAIT_TIMEOUT_MS = 30000;

// What is still running when the test ends, however it ends: a server or a browser left
// behind would hold CTest's output open.
const cleanups = [];
async function cleanUp() {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup().catch(() => {});
}

class Failure extends Error {}
function fail(message) {
  throw new Failure(message);
}

async function run() {
  if (!existsSync(join(webDir, "index.html"))) {
    console.log(`SKIP: no browser edition in ${webDir} (scripts/build-web builds it)`);
    return SKIP;
  }
  if (webBuild && existsSync(join(webBuild, "CMakeCache.txt"))) {
    try {
      execFileSync("cmake", ["--build", webBuild], {
        stdio: ["ignore", "pipe", "pipe"],
        env: { ...process.env, NODE_PATH: ["/usr/share/nodejs", process.env.NODE_PATH].filter(Boolean).join(delimiter) },
      });
    } catch (error) {
      fail(`the browser edition does not build from these sources:\n${error.stdout}${error.stderr}`);
    }
  }


  const require = createRequire(join(nodeModules, "noop.js"));
  let chromium;
  try {
    ({ chromium } = require("playwright-core"));
  } catch (error) {
    fail(`playwright-core is not installed in ${nodeModules} (run scripts/install-deps): ${error.message}`);
  }

  // The terminal edition's waits for the same lessons, played headless from the menus.
  mkdirSync(workDir, { recursive: true });
  const scratch = mkdtempSync(join(workDir, "web-"));
  cleanups.push(async () => rmSync(scratch, { recursive: true, force: true }));
  const waitsPath = join(scratch, "waits.jsonl");
  try {
    execFileSync(tabulane, ["--autorun", ...LESSONS, "--lessons", lessonsDir, "--waits", waitsPath],
                 { stdio: ["ignore", "pipe", "inherit"] });
  } catch (error) {
    fail(`the headless autorun failed: ${error.stdout}`);
  }
  const waits = readFileSync(waitsPath, "utf8").trim().split("\n").map((line) => JSON.parse(line));
  if (waits.length < 10 || waits.at(-1).key !== null) fail(`unexpected transcript of ${waits.length} waits`);

  // The key Playwright presses for a key word: what a learner's keyboard sends.
  const NAMED_KEYS = {
    0x08: "Backspace", 0x09: "Tab", 0x0d: "Enter", 0x1a: "Control+z", 0x1b: "Escape", 0x20: "Space",
    0x101: "ArrowUp", 0x102: "ArrowDown", 0x103: "ArrowLeft", 0x104: "ArrowRight",
    0x105: "PageDown", 0x106: "PageUp", 0x107: "Home", 0x108: "End", 0x109: "Insert", 0x10a: "Delete",
    0x19a: "F11",
  };
  for (let n = 1; n <= 10; ++n) NAMED_KEYS[0x18f + n] = `F${n}`;

  async function press(page, word) {
    if (NAMED_KEYS[word]) return page.keyboard.press(NAMED_KEYS[word]);
    if (word > 0x20 && word < 0x7f) return page.keyboard.type(String.fromCharCode(word));
    fail(`no key to press for the key word 0x${word.toString(16)}`);
  }

  async function typeText(page, text) {
    for (const c of text) await press(page, c === "\r" ? 0x0d : c === "\x1b" ? 0x1b : c.charCodeAt(0));
  }

  // Resolves once the program waits for its `number`th time and the terminal has taken in
  // everything painted before that wait.
  async function waitFor(page, number) {
    await page.waitForFunction(
      (n) => window.tabulane && tabulane.waiting && tabulane.waits >= n && tabulane.parsed === tabulane.written,
      number, { timeout: WAIT_TIMEOUT_MS, polling: 10 });
    return page.evaluate(() => tabulane.waits);
  }

  const screenOf = (page) => page.evaluate(() => tabulane.screen());

  function firstDifference(expected, shown) {
    for (let row = 0; row < expected.length; ++row) {
      if (expected[row] !== shown[row]) {
        return `row ${row}:\n  terminal edition: ${JSON.stringify(expected[row])}\n  browser:          ${JSON.stringify(shown[row])}`;
      }
    }
    return shown.length !== expected.length ? `${shown.length} rows, not ${expected.length}` : null;
  }

  const executablePath = process.env.CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
  if (!executablePath) {
    console.log("SKIP: no chromium on PATH (set CHROMIUM to a browser to run this test)");
    return SKIP;
  }

  // The page, served by the one-file server on 127.0.0.1.
  const serving = spawn(server, ["--port", "0", webDir], { stdio: ["ignore", "pipe", "inherit"] });
  cleanups.push(async () => serving.kill());
  const url = await new Promise((resolveUrl, rejectUrl) => {
    let out = "";
    serving.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (match) resolveUrl(match[0]);
    });
    serving.on("exit", (code) => rejectUrl(new Error(`the server ended (status ${code})`)));
  }).catch((error) => fail(error.message));

  let browser;
  try {
    browser = await chromium.launch({
      executablePath,
      args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
    });
  } catch (error) {
    console.log(`SKIP: the browser cannot start: ${error.message.split("\n")[0]}`);
    return SKIP;
  }
  cleanups.push(() => browser.close());

  async function openPage(context) {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    if (process.env.WEB_TEST_CONSOLE) page.on("console", (message) => console.log(`page: ${message.text()}`));
    page.on("dialog", (dialog) => dialog.accept());
    await page.goto(url);
    await waitFor(page, 1);
    return { page, errors };
  }

  async function leaveTutorialAndSave(page, name) {
    // The tutorial's main menu: its last choice leaves it. Then a fresh worksheet with one
    // number, saved under `name`.
    const leave = waits.at(-2).word;
    let wait = await page.evaluate(() => tabulane.waits);
    const step = async (keys) => {
      await typeText(page, keys);
      wait = await waitFor(page, wait + 1);
    };
    await step(String.fromCharCode(leave));
    for (const keys of ["\x1b", "/", "W", "E", "Y", "1234\r", "/", "F", "S", `${name}\r`]) await step(keys);
    return wait;
  }

  try {
    // --- the lessons, wait by wait ---
    {
      const context = await browser.newContext();
      const { page, errors } = await openPage(context);
      const started = Date.now();
      for (let i = 0; i < waits.length; ++i) {
        const expected = waits[i];
        await waitFor(page, i + 1).catch(() =>
          fail(`wait ${i + 1} of ${waits.length} never came (after the key ${waits[i - 1]?.key})`));
        const shown = await screenOf(page);
        const where = `at wait ${i + 1} of ${waits.length} (${LESSONS.join(", ")}), before the key ${expected.key}`;
        const textDifference = firstDifference(expected.screen, shown.text);
        if (textDifference) fail(`the screen differs ${where}, ${textDifference}`);
        const reverseDifference = firstDifference(expected.reverse, shown.reverse);
        if (reverseDifference) fail(`reverse video differs ${where}, ${reverseDifference}`);
        const [row, col, visible] = expected.cursor;
        if (visible && (shown.cursor[0] !== row || shown.cursor[1] !== col)) {
          fail(`the cursor is at ${shown.cursor} ${where}, not at ${[row, col]}`);
        }
        if (expected.key !== null) await press(page, expected.word);
      }
      const lateness = await page.evaluate(() => tabulane.pauseLateness());
      if (errors.length) fail(`the page reported: ${errors.join("; ")}`);
      console.log(`${LESSONS.join(" and ")}: ${waits.length} waits, every screen as the terminal edition's ` +
                  `(${((Date.now() - started) / 1000).toFixed(1)} s; pauses woke ${lateness.meanMs.toFixed(2)} ms ` +
                  `late on average, at most ${lateness.maxMs.toFixed(2)} ms)`);
      await context.close();
    }

    // --- a saved worksheet survives a reload ---
    {
      const context = await browser.newContext({ acceptDownloads: true });
      const { page, errors } = await openPage(context);
      await leaveTutorialAndSave(page, "KEEPME");
      await page.waitForFunction(() => tabulane.syncs > 0 && !tabulane.syncing, null, { timeout: WAIT_TIMEOUT_MS });
      const saved = await screenOf(page);
      if (!saved.text[24].includes("KEEPME.WKS")) fail(`the status line after the save:\n${saved.text[24]}`);

      await page.reload();
      await waitFor(page, 1);
      const listed = await page.evaluate(() => [...document.querySelectorAll("#saved option")].map((o) => o.value));
      if (!listed.includes("KEEPME.WKS")) fail(`after a reload the page lists ${JSON.stringify(listed)}`);
      await page.locator("#saved").selectOption("KEEPME.WKS");
      const [download] = await Promise.all([
        page.waitForEvent("download").catch((error) => fail(`no download (${errors.join("; ")}): ${error.message}`)),
        page.locator("#download").click()]);
      const downloaded = readFileSync(await download.path(), "utf8");
      if (download.suggestedFilename() !== "KEEPME.WKS" || !downloaded.includes("1234")) {
        fail(`the download is ${download.suggestedFilename()}:\n${downloaded}`);
      }

      await page.locator("#screen").click();
      let wait = await page.evaluate(() => tabulane.waits);
      for (const keys of [String.fromCharCode(waits.at(-2).word), "/", "F", "R", "KEEPME\r"]) {
        await typeText(page, keys);
        wait = await waitFor(page, wait + 1);
      }
      const retrieved = await screenOf(page);
      if (!retrieved.text[0].startsWith("A1: 1234") || !retrieved.text[24].includes("KEEPME.WKS")) {
        fail(`after the reload, KEEPME retrieved shows:\n${retrieved.text.join("\n")}`);
      }

      if (errors.length) fail(`the page reported: ${errors.join("; ")}`);
      console.log("a worksheet saved in the page is there after a reload: listed, downloaded and retrieved");
      await context.close();
    }

    // --- storage that refuses the save ---
    {
      const context = await browser.newContext();
      await context.addInitScript(() => {
        IDBObjectStore.prototype.put = function () {
          throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        };
      });
      const { page } = await openPage(context);
      await leaveTutorialAndSave(page, "FULL");
      await page.waitForFunction(() => tabulane.syncs > 0 && !tabulane.syncing, null, { timeout: WAIT_TIMEOUT_MS });
      await page.waitForFunction(() => tabulane.parsed === tabulane.written);
      const refused = await screenOf(page);
      if (!refused.text[24].includes("Not kept in the browser's storage: the browser's storage is full")) {
        fail(`a save the storage refused shows on the status line:\n${refused.text[24]}`);
      }
      console.log("a save the browser's storage refuses says so on the status line");
      await context.close();
    }
  } finally {
    await cleanUp();
  }
  return 0;
}

try {
  process.exitCode = await run();
} catch (error) {
  console.error(error instanceof Failure ? `FAIL: ${error.message}` : error);
  process.exitCode = 1;
} finally {
  await cleanUp();
}
