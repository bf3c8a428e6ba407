// A headless recording of a lesson, replayed in the standard web player (asciinema-player)
// inside headless Chromium: the player takes the file, and its last frame shows the
// tutorial's window with the lesson's page. Exits 77 (CTest's skip) with a message where
// the browser cannot start.
//
// node cast_player_test.mjs TABULANE LESSONS_DIR NODE_MODULES WORK_DIR
import { execFileSync } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { delimiter, join, resolve } from "node:path";
import { findOnPath } from "./find_on_path.mjs";

const [tabulane, lessonsDir, nodeModules, workDir] = process.argv.slice(2).map((a) => resolve(a));
if (!workDir) {
  console.error("usage: node cast_player_test.mjs TABULANE LESSONS_DIR NODE_MODULES WORK_DIR");
  process.exit(2);
}
const SKIP = 77;

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}


const require = createRequire(join(resolve(nodeModules), "noop.js"));
let chromium;
let playerDist;
try {
  ({ chromium } = require("playwright-core"));
  playerDist = join(require.resolve("asciinema-player/dist/bundle/asciinema-player.min.js"), "..");
} catch (error) {
  fail(`the player packages are not installed in ${nodeModules} (run scripts/install-deps): ${error.message}`);
}

// The recording: lesson B1 chosen from the menus and its first page answered.
mkdirSync(workDir, { recursive: true });
const data = mkdtempSync(join(workDir, "cast-"));
const castPath = join(data, "lesson.cast");
execFileSync(tabulane, ["--headless", "--tutorial", "--lessons", lessonsDir, "--data", data,
                        "--keys", "B1{RETURN}", "--record", castPath]);
const cast = readFileSync(castPath, "utf8");
const header = JSON.parse(cast.split("\n")[0]);
if (header.version !== 2 || header.width !== 80 || header.height !== 25) {
  fail(`unexpected header ${cast.split("\n")[0]}`);
}

const executablePath = process.env.CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
if (!executablePath) {
  console.log("SKIP: no chromium on PATH (set CHROMIUM to a browser to run this test)");
  process.exit(SKIP);
}
let browser;
try {
  browser = await chromium.launch({
    executablePath,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
} catch (error) {
  console.log(`SKIP: the browser cannot start: ${error.message.split("\n")[0]}`);
  process.exit(SKIP);
}

try {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setContent('<!doctype html><html><body><div id="player"></div></body></html>');
  await page.addStyleTag({ path: join(playerDist, "asciinema-player.css") });
  await page.addScriptTag({ path: join(playerDist, "asciinema-player.min.js") });
  const duration = await page.evaluate(async (text) => {
    const player = AsciinemaPlayer.create({ data: text }, document.getElementById("player"),
                                          { preload: true, autoPlay: false });
    window.castPlayer = player;
    for (let i = 0; i < 100 && player.getDuration() === undefined; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await player.seek("100%");
    return player.getDuration();
  }, cast);
  if (!(duration > 0)) fail(`the player reports a duration of ${duration}`);
  // The terminal's text once the last frame is drawn. The player draws box-drawing
  // characters as graphics, so the window shows in its text by the page and the step
  // counter on its bottom edge.
  const lastFrame = () => {
    const text = document.querySelector(".ap-term-text")?.textContent ?? "";
    return text.includes("1/3") ? text : false;
  };
  const handle = await page.waitForFunction(lastFrame, null, { timeout: 10000 }).catch(() => null);
  const shown = handle ? await handle.jsonValue()
                       : await page.evaluate(() => document.querySelector(".ap-term-text")?.textContent ?? "");
  if (process.env.CAST_SCREENSHOT) await page.screenshot({ path: process.env.CAST_SCREENSHOT });
  if (errors.length) fail(`the page reported: ${errors.join("; ")}`);
  for (const expected of ["READY", "Lesson B1", "Numbers and labels", "1/3"]) {
    if (!shown.includes(expected)) fail(`the last frame lacks "${expected}":\n${shown}`);
  }
  console.log(`cast plays: ${cast.split("\n").length - 2} events, ${duration.toFixed(2)} s; the last frame shows the lesson's window`);
} finally {
  await browser.close();
  rmSync(data, { recursive: true, force: true });
}
