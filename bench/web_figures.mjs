// Figures of the browser edition (build/web) in headless Chromium, for docs/performance.md:
//   - the page's size as a server that compresses sends it (gzip -9 and brotli of every
//     file the page loads, as the page loaded them);
//   - the time from navigation to the tutorial's main menu shown and waiting for a key;
//   - the time from a key's keydown to the screen's change drawn by xterm.js;
//   - with TABULANE and LESSONS_DIR, how late the pauses of lesson A1 woke.
//
// node bench/web_figures.mjs NODE_MODULES WEB_DIR SERVER [TABULANE LESSONS_DIR]
import { execFileSync, spawn } from "node:child_process";
import { accessSync, constants as fsConstants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, delimiter, join, resolve } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const [nodeModules, webDir, server, tabulane, lessonsDir] = process.argv.slice(2).map((a) => resolve(a));
if (!server) {
  console.error("usage: node bench/web_figures.mjs NODE_MODULES WEB_DIR SERVER [TABULANE LESSONS_DIR]");
  process.exit(2);
}
function chromiumOnPath() {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        accessSync(join(dir, name), fsConstants.X_OK);
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM to a browser)");
}
const { chromium } = createRequire(join(nodeModules, "noop.js"))("playwright-core");
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

const serving = spawn(server, ["--port", "0", webDir], { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolveUrl) => {
  let out = "";
  serving.stdout.on("data", (chunk) => {
    out += chunk;
    const match = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
    if (match) resolveUrl(match[0]);
  });
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || chromiumOnPath(),
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

const waitFor = (page, number) => page.waitForFunction(
  (n) => window.tabulane && tabulane.waiting && tabulane.waits >= n && tabulane.parsed === tabulane.written,
  number, { timeout: 30000, polling: 5 });

try {
  // --- what the page loads, compressed ---
  const loaded = new Set();
  const navigations = [];
  for (let run = 0; run < 7; ++run) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on("requestfinished", (request) => {
      if (request.url().startsWith(url)) loaded.add(new URL(request.url()).pathname);
    });
    await page.goto(url);
    await waitFor(page, 1);
    await page.waitForFunction(() => tabulane.firstWaitAt !== null);
    navigations.push(await page.evaluate(() => tabulane.firstWaitAt));
    await context.close();
  }
  let raw = 0, gzip = 0, brotli = 0;
  const rows = [];
  for (const path of [...loaded].sort()) {
    const bytes = readFileSync(join(webDir, path === "/" ? "index.html" : path.slice(1)));
    const g = gzipSync(bytes, { level: 9 }).length;
    const b = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    raw += bytes.length;
    gzip += g;
    brotli += b;
    rows.push(`  ${basename(path) || "index.html"}: ${bytes.length} bytes, gzip ${g}, brotli ${b}`);
  }
  console.log(`page: ${loaded.size} files, ${raw} bytes; compressed ${gzip} bytes gzip -9 ` +
              `(${(gzip / 1048576).toFixed(2)} MiB), ${brotli} bytes brotli`);
  for (const row of rows) console.log(row);
  console.log(`navigation to the main menu shown and waiting: median ${median(navigations).toFixed(0)} ms ` +
              `of ${navigations.length} (${navigations.map((t) => t.toFixed(0)).join(", ")})`);

  // --- key to screen ---
  {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await waitFor(page, 1);
    let wait = 1;
    // Leave the tutorial (its main menu's last choice), then move the cell pointer.
    await page.keyboard.type("H");
    await waitFor(page, ++wait);
    await page.evaluate(() => { tabulane.keyLatencies.length = 0; });
    const keys = 60;
    for (let i = 0; i < keys; ++i) {
      await page.keyboard.press(i % 20 < 10 ? "ArrowDown" : "ArrowUp");
      await waitFor(page, ++wait);
      await page.waitForFunction((n) => tabulane.keyLatencies.length >= n, i + 1, { timeout: 5000 });
    }
    const latencies = await page.evaluate(() => tabulane.keyLatencies);
    console.log(`key to screen (pointer moves in READY, ${latencies.length} keys): median ` +
                `${median(latencies).toFixed(1)} ms, 90th percentile ${percentile(latencies, 0.9).toFixed(1)} ms, ` +
                `largest ${Math.max(...latencies).toFixed(1)} ms`);
    await context.close();
  }

  // --- pauses of a lesson ---
  if (tabulane) {
    const scratch = mkdtempSync(join(tmpdir(), "web-figures-"));
    try {
      const file = join(scratch, "waits.jsonl");
      execFileSync(tabulane, ["--autorun", "A1", "--lessons", lessonsDir, "--waits", file], { stdio: "ignore" });
      const waits = readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(url);
      const named = { 13: "Enter", 27: "Escape", 32: "Space", 0x101: "ArrowUp", 0x102: "ArrowDown",
                      0x103: "ArrowLeft", 0x104: "ArrowRight" };
      for (let i = 0; i < waits.length; ++i) {
        await waitFor(page, i + 1);
        const word = waits[i].word;
        if (word === null) break;
        if (named[word]) await page.keyboard.press(named[word]);
        else await page.keyboard.type(String.fromCharCode(word));
      }
      const late = await page.evaluate(() => tabulane.pauseLateness());
      console.log(`pauses of lesson A1: ${late.sleeps} waits on the clock, woke ${late.meanMs.toFixed(2)} ms ` +
                  `late on average, at most ${late.maxMs.toFixed(2)} ms (never early)`);
      await context.close();
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  }
} finally {
  await browser.close();
  serving.kill();
}
