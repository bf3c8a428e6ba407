// The browser edition (build/web, scripts/build-web) in headless Chromium: lessons A1 and
// D1 played by typing keys into the page, its xterm.js screen compared at every wait with
// the headless terminal edition's screen at the same wait (`tabulane --autorun --waits`):
// the same 25 x 80 text, the same reverse-video cells, the cursor in the same place. Then
// a worksheet saved in the page is there after a reload, retrieved and downloaded, and a
// save the browser's storage refuses says so on the status line. Exits 77 (CTest's skip)
// with a message where the edition is not built or the browser cannot start.
//
// node web_edition_test.mjs [--course] TABULANE LESSONS_DIR NODE_MODULES WORK_DIR WEB_DIR SERVER [WEB_BUILD]
//
// --course: every lesson of the course instead, a topic a page (a few pages at a time),
// and nothing else.
//
// WEB_BUILD, when it holds a configured build tree of preset `web`, is built first, so the
// page tested is the one these sources make (a folder left from an older build would be
// compared with a newer terminal edition).
import { execFileSync, spawn } from "node:child_process";
import { accessSync, constants, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { delimiter, join, resolve } from "node:path";
import { findOnPath } from "./find_on_path.mjs";

const course = process.argv.includes("--course");
const args = process.argv.slice(2).filter((a) => a !== "--course").map((a) => resolve(a));
const [tabulane, lessonsDir, nodeModules, workDir, webDir, server, webBuild] = args;
if (!server) {
  console.error("usage: node web_edition_test.mjs [--course] TABULANE LESSONS_DIR NODE_MODULES WORK_DIR WEB_DIR SERVER [WEB_BUILD]");
  process.exit(2);
}
const SKIP = 77;
// Pages playing lessons at once in --course: the lessons' pauses run on the real clock.
const PAGES_AT_ONCE = 4;
const WORKSHEETS = "/worksheets";  // the page's worksheet folder
// A row compared with its runs of spaces as one, marked so.
const SAME_SPACING = "~";
const sameSpacing = (row) => SAME_SPACING + row.replace(/ +/g, " ");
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

  // The lessons played: A1 and D1, or with --course a group for each topic (TUTOR_B3.LSN is
  // lesson B3 of topic B; the topics' menus are TUTOR_B0 and the like).
  const groups = [];
  if (course) {
    const byTopic = new Map();
    for (const file of readdirSync(lessonsDir).sort()) {
      const match = file.match(/^TUTOR_([A-Z])([1-9])\.LSN$/);
      if (match) byTopic.set(match[1], [...(byTopic.get(match[1]) ?? []), match[1] + match[2]]);
    }
    groups.push(...byTopic.values());
    if (groups.length === 0) fail(`no lessons in ${lessonsDir}`);
  } else {
    groups.push(["A1", "D1"]);
  }

  // The terminal edition's waits for the same lessons, played headless from the menus.
  mkdirSync(workDir, { recursive: true });
  const scratch = mkdtempSync(join(workDir, "web-"));
  cleanups.push(async () => rmSync(scratch, { recursive: true, force: true }));
  function waitsOf(lessons) {
    const waitsPath = join(scratch, `waits-${lessons.join("-")}.jsonl`);
    // A short name, as the screens show it whole.
    const dataDir = mkdtempSync("/tmp/tw-");
    cleanups.push(async () => rmSync(dataDir, { recursive: true, force: true }));
    try {
      execFileSync(tabulane, ["--autorun", ...lessons, "--lessons", lessonsDir, "--data", dataDir,
                              "--waits", waitsPath],
                   { stdio: ["ignore", "pipe", "inherit"] });
    } catch (error) {
      fail(`the headless autorun of ${lessons.join(", ")} failed: ${error.stdout}`);
    }
    const waits = readFileSync(waitsPath, "utf8").trim().split("\n").map((line) => JSON.parse(line));
    // A screen that names the worksheet folder names the page's, /worksheets, there: the
    // row is compared with that name in place and its runs of spaces as one.
    for (const wait of waits) {
      wait.screen = wait.screen.map((row) => (row.includes(dataDir) ? sameSpacing(row.replaceAll(dataDir, WORKSHEETS)) : row));
    }
    if (waits.length < 10 || waits.at(-1).key !== null) fail(`unexpected transcript of ${waits.length} waits`);
    return waits;
  }
  const plays = groups.map((lessons) => ({ lessons, waits: waitsOf(lessons) }));
  // The tutorial's main menu is the last wait; its last choice but one leaves the tutorial.
  const { waits } = plays[0];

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
    async function play({ lessons, waits }) {
      const context = await browser.newContext();
      const { page, errors } = await openPage(context);
      const started = Date.now();
      for (let i = 0; i < waits.length; ++i) {
        const expected = waits[i];
        await waitFor(page, i + 1).catch(() =>
          fail(`${lessons.join(", ")}: wait ${i + 1} of ${waits.length} never came (after the key ${waits[i - 1]?.key})`));
        const shown = await screenOf(page);
        shown.text = shown.text.map((row, r) => (expected.screen[r].startsWith(SAME_SPACING) ? sameSpacing(row) : row));
        const where = `at wait ${i + 1} of ${waits.length} (${lessons.join(", ")}), before the key ${expected.key}`;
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
      if (errors.length) fail(`${lessons.join(", ")}: the page reported: ${errors.join("; ")}`);
      console.log(`${lessons.join(", ")}: ${waits.length} waits, every screen as the terminal edition's ` +
                  `(${((Date.now() - started) / 1000).toFixed(1)} s; pauses woke ${lateness.meanMs.toFixed(2)} ms ` +
                  `late on average, at most ${lateness.maxMs.toFixed(2)} ms)`);
      await context.close();
    }
    const queue = [...plays];
    const started = Date.now();
    await Promise.all(Array.from({ length: Math.min(PAGES_AT_ONCE, queue.length) }, async () => {
      while (queue.length) await play(queue.shift());
    }));
    if (course) {
      const lessons = plays.reduce((n, { lessons }) => n + lessons.length, 0);
      const all = plays.reduce((n, { waits }) => n + waits.length, 0);
      console.log(`the whole course: ${lessons} lessons of ${plays.length} topics, ${all} waits, every screen as the ` +
                  `terminal edition's (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      return 0;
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

    // --- worksheets opened from the computer; unsaved work kept when the page is hidden ---
    {
      const context = await browser.newContext();
      const { page, errors } = await openPage(context);
      const sound = "TABULANE WORKSHEET 1\nA1 'Brought from home\nB2 4321\n";
      const cases = [
        { name: "home.wks", text: sound, status: "HOME.WKS is among your worksheets", listed: true },
        { name: "Cut.wks", text: "TABULANE WORKSHEET 1\nA1 'no end", status: "Not opened: CUT.WKS: line 2: cut short", listed: false },
        { name: "notes.wks", text: "a shopping list\n", status: "Not opened: NOTES.WKS:", listed: false },
        // A damaged line quoted as the screen shows it: its bytes that are no UTF-8 in code page 437.
        { name: "latin.wks", text: Buffer.from("TABULANE WORKSHEET 1\n\xe9t\xe9 1\n", "latin1"),
          status: "Not opened: LATIN.WKS: line 2:", contains: "\u0398t\u0398", listed: false },
        { name: "much-too-long-name.wks", text: sound, status: "Not opened: Invalid file name", listed: false },
        // Asked whether to replace the one there, which the test's dialog handler accepts.
        { name: "HOME.WKS", text: sound.replace("4321", "8765"), status: "HOME.WKS is among your worksheets", listed: true },
      ];
      for (const { name, text, status, contains = "", listed } of cases) {
        const before = await page.evaluate(() => tabulane.opened);
        await page.locator("#open-file").setInputFiles({ name, mimeType: "text/plain", buffer: Buffer.from(text) });
        await page.waitForFunction((n) => tabulane.opened > n, before, { timeout: WAIT_TIMEOUT_MS })
          .catch(() => fail(`opening ${name} from the computer got no answer (${errors.join("; ")})`));
        const said = await page.locator("#page-status").textContent();
        if (!said.startsWith(status) || !said.includes(contains)) fail(`opening ${name} from the computer says ${JSON.stringify(said)}, not ${JSON.stringify(status)}...`);
        const names = await page.evaluate(() => [...document.querySelectorAll("#saved option")].map((o) => o.value));
        if (names.includes(name.toUpperCase()) !== listed) fail(`after opening ${name} the page lists ${JSON.stringify(names)}`);
      }
      const files = await page.evaluate(() => Module.FS.readdir("/worksheets"));
      if (files.some((file) => file.includes(".tmp") || file.startsWith("CUT") || file.startsWith("NOTES"))) {
        fail(`opening files from the computer left ${JSON.stringify(files)} in the folder`);
      }

      // Retrieved, it is the file last opened (the replacing one); then changed, not saved.
      await page.locator("#screen").click();
      let wait = await page.evaluate(() => tabulane.waits);
      for (const keys of [String.fromCharCode(waits.at(-2).word), "/", "F", "R", "HOME\r", "{DOWN}", "99\r"]) {
        if (keys === "{DOWN}") await page.keyboard.press("ArrowDown");
        else await typeText(page, keys);
        wait = await waitFor(page, wait + 1);
      }
      const retrieved = await screenOf(page);
      if (!retrieved.text.some((row) => row.includes("8765")) || !retrieved.text[24].includes("HOME.WKS")) {
        fail(`HOME opened from the computer and retrieved shows:\n${retrieved.text.join("\n")}`);
      }
      // A copy of the change is kept while idle; a second change within the minute is in
      // no copy until the page is hidden (another tab), which writes it at once.
      const recovery = () => page.evaluate(() => {
        try {
          return Module.FS.readFile("/worksheets/.HOME.WKS.recover", { encoding: "utf8" });
        } catch {
          return "";
        }
      });
      await page.waitForFunction(() => Module.FS.readdir("/worksheets").includes(".HOME.WKS.recover"), null,
                                 { timeout: WAIT_TIMEOUT_MS }).catch(() => fail("no recovery copy kept while idle"));
      await typeText(page, "77\r");
      wait = await waitFor(page, wait + 1);
      if ((await recovery()).includes("A2 77")) fail("the second change was in the recovery copy before the page was hidden");
      const syncs = await page.evaluate(() => tabulane.syncs);
      await page.evaluate(() => {
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      });
      await page.waitForFunction((n) => tabulane.syncs > n && !tabulane.syncing, syncs, { timeout: WAIT_TIMEOUT_MS })
        .catch(() => fail(`hiding the page wrote nothing to the browser's storage (${errors.join("; ")})`));
      if (!(await recovery()).includes("A2 77")) fail(`hiding the page left the recovery copy:\n${await recovery()}`);
      await page.reload();
      await waitFor(page, 1);
      const offered = await screenOf(page);
      if (!offered.text.some((row) => /A recovery copy of HOME\.WKS from \d\d:\d\d exists/.test(row))) {
        fail(`after a reload the recovery copy is not offered:\n${offered.text.join("\n")}`);
      }
      await page.locator("#screen").click();
      await typeText(page, "Y");
      await waitFor(page, 2);
      const recovered = await screenOf(page);
      if (!recovered.text.some((row) => /^2\s+77\b/.test(row))) {
        fail(`the recovery copy retrieved shows:\n${recovered.text.join("\n")}`);
      }
      if (errors.length) fail(`the page reported: ${errors.join("; ")}`);
      console.log("worksheets open from the computer (a sound one, a replacement, four refused), and hiding the page keeps unsaved work for the next visit");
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
