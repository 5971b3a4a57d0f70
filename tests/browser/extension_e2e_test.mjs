// The extension in Debian's chromium (headless), from the browser to the window's list: a
// local page with links and images, the toolbar button pressed, the options page used, the
// context-menu handlers called in the extension's service worker (headless has no menus to
// click), and the URLs read back from the running window (offscreen, on a private session
// bus, in a private home) after they went through the native host and the window's service.
//
// node extension_e2e_test.mjs EXTENSION_DIR RAKUDA HOST_MANIFEST: exits 77 (skipped) when
// chromium or puppeteer-core is missing.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

const kSkipped = 77;
const kExtensionId = "dlcinkckffoilidnlnahfnlfpndipbee";
const kChromium = process.env.RAKUDA_CHROMIUM ?? "/usr/bin/chromium";
const kLimitMs = 60000;
const [extensionDir, rakudaPath, hostManifest] = process.argv.slice(2).map((p) => resolve(p));

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(kSkipped);
}

let puppeteer;
try {
  puppeteer = createRequire(import.meta.url)("puppeteer-core");
} catch {
  skip("puppeteer-core is not installed (npm ci in tests/browser)");
}
if (!existsSync(kChromium)) skip(`no chromium at ${kChromium} (apt-get install chromium)`);
for (const path of [extensionDir, rakudaPath, hostManifest]) {
  assert.ok(existsSync(path), `${path} is missing`);
}

const run = promisify(execFile);
const started = [];
const home = mkdtempSync(join(tmpdir(), "rakuda-browser-"));
let env, server, base, window, browser, worker, page, tabId;

// stdout is kept only when asked for (the bus's address); errors go to the test's output.
function startProcess(argv, extraEnv, stdout = "ignore") {
  const child = spawn(argv[0], argv.slice(1), {
    env: { ...process.env, ...extraEnv },
    stdio: ["ignore", stdout, "inherit"],
  });
  started.push(child);
  return child;
}

// The bus address is the first line dbus-daemon prints.
function firstLine(child) {
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0]);
    });
    child.on("exit", () => reject(new Error("dbus-daemon ended")));
  });
}

// Polls until check() gives a value other than undefined.
async function waitFor(what, check) {
  const deadline = Date.now() + kLimitMs;
  for (;;) {
    const value = await check();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function busCall(...args) {
  return run("dbus-send", [`--bus=${env.DBUS_SESSION_BUS_ADDRESS}`, "--print-reply", ...args]);
}

function busDaemon(method, name) {
  return busCall("--dest=org.freedesktop.DBus", "/", `org.freedesktop.DBus.${method}`,
    `string:${name}`);
}

async function windowRuns() {
  return (await busDaemon("NameHasOwner", "jp.kaze.Rakuda")).stdout.includes("boolean true");
}

// The window's list, read from its service's Urls property.
async function windowUrls() {
  const { stdout } = await busCall(
    "--dest=jp.kaze.Rakuda", "/jp/kaze/Rakuda", "org.freedesktop.DBus.Properties.Get",
    "string:jp.kaze.Rakuda1", "string:Urls");
  return [...stdout.matchAll(/string "([^"]*)"/g)].map((m) => m[1]);
}

const kPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>links</title></head><body>
<a href="files/a.jpg">a</a> <a href="files/b.zip">b</a> <a href="files/Photo.JPG">p</a>
<a href="mailto:someone@example.invalid">m</a> <a href="files/dir/">d</a>
<a href="files/anim.gif">g</a> <a href="files/z.pdf">z</a> <a href="files/a.jpg">again</a>
<img src="img/d.jpeg" alt=""> <img src="img/e.gif" alt="">
<svg width="10" height="10"><a href="files/vector.jpg"><text y="9">v</text></a></svg>
<p id="chosen">see <a href="files/s1.lzh">s1</a> and <a href="files/s2.txt">s2</a></p>
<p id="written">資料は ftp://127.0.0.1/pub/t.lzh。または (http://127.0.0.1/u.zip) を見る</p>
</body></html>`;

before(async () => {
  env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    QT_QPA_PLATFORM: "offscreen",
  };
  const bus = startProcess(
    ["dbus-daemon", "--session", "--nofork", "--print-address"], env, "pipe");
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus);

  server = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(request.url === "/links.html" ? kPage : "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}/`;

  window = startProcess([rakudaPath], env);
  await waitFor("the window's bus name", async () => ((await windowRuns()) ? true : undefined));

  // Chromium looks for the host's manifest in its profile folder: the build's own, which
  // names the host of this build and allows the extension's fixed id.
  const profile = join(home, "profile");
  mkdirSync(join(profile, "NativeMessagingHosts"), { recursive: true });
  copyFileSync(hostManifest, join(profile, "NativeMessagingHosts", "jp.kaze.rakuda.json"));
  browser = await puppeteer.launch({
    executablePath: kChromium,
    timeout: kLimitMs,
    headless: true,
    pipe: true,
    enableExtensions: [extensionDir],
    userDataDir: profile,
    // The extension's texts in Japanese, as its users see them. Everything but loopback
    // (which chromium never sends through a proxy) goes to a proxy that is not there, so
    // the browser's own services reach nothing outside this machine.
    args: ["--lang=ja", "--proxy-server=http://127.0.0.1:9",
      ...(process.getuid() === 0 ? ["--no-sandbox"] : [])],
    // The host starts the window from the PATH when none runs.
    env: { ...process.env, ...env, LANGUAGE: "ja",
      PATH: `${dirname(rakudaPath)}:${process.env.PATH}` },
  });
  const target = await browser.waitForTarget(
    (t) => t.type() === "service_worker" &&
      t.url().startsWith(`chrome-extension://${kExtensionId}/`),
    { timeout: kLimitMs });
  worker = await target.worker();
  page = await browser.newPage();
  await page.goto(`${base}links.html`);
  tabId = await worker.evaluate(async () => (await chrome.tabs.query({ active: true }))[0].id);
});

after(async () => {
  await browser?.close();
  server?.close();
  // A window the host started is not among ours: the bus tells its process.
  if (env?.DBUS_SESSION_BUS_ADDRESS && (await windowRuns())) {
    const { stdout } = await busDaemon("GetConnectionUnixProcessID", "jp.kaze.Rakuda");
    process.kill(Number(stdout.match(/uint32 (\d+)/)[1]));
  }
  for (const child of started.reverse()) child.kill();
  rmSync(home, { recursive: true, force: true });
});

// A context-menu handler called as the browser calls it; answers with what it showed.
function menu(info) {
  return worker.evaluate(
    (info, tabId, pageUrl) => rakuda.menuClicked({ pageUrl, ...info }, { id: tabId, url: pageUrl }),
    info, tabId, `${base}links.html`);
}

function button() {
  return worker.evaluate(async (tabId) => ({
    badge: await chrome.action.getBadgeText({ tabId }),
    title: await chrome.action.getTitle({ tabId }),
  }), tabId);
}

test("the toolbar button sends the page's JPEG links and images", async () => {
  const extension = (await browser.extensions()).get(kExtensionId);
  await page.triggerExtensionAction(extension);
  // The press is over when the button shows its outcome.
  const shown = await waitFor("the button's outcome", async () => {
    const state = await button();
    return state.badge !== "" ? state : undefined;
  });
  assert.deepEqual(shown, { badge: "3", title: "ラクダ便へ 3 件を送りました" });
  assert.deepEqual(await windowUrls(),
    ["files/a.jpg", "files/Photo.JPG", "img/d.jpeg"].map((u) => base + u));
});

test("the options page chooses the file types and finds the host", async () => {
  const options = await browser.newPage();
  await options.goto(`chrome-extension://${kExtensionId}/options.html`);
  await options.waitForSelector("#type5");
  // The page asks the host for its version.
  await options.waitForFunction(() => document.getElementById("host").textContent !== "");
  assert.match(await options.$eval("#host", (node) => node.textContent),
    /^ラクダ便 \S+ に接続できます$/);
  const state = () => options.evaluate(() => ({
    checks: [0, 1, 2, 3, 4, 5].map((slot) => document.getElementById(`type${slot}`).checked),
    otherEnabled: !document.getElementById("other").disabled,
    images: document.getElementById("images").checked,
  }));
  assert.deepEqual(await state(), {
    checks: [true, false, false, false, false, false], otherEnabled: false, images: true,
  });
  for (const box of ["#type0", "#type3", "#type5", "#images"]) await options.click(box);
  await options.click("#other", { clickCount: 3 });
  await options.type("#other", ".PDF");
  await options.keyboard.press("Tab");
  await options.waitForFunction(() => document.getElementById("saved").textContent !== "");
  assert.equal((await state()).otherEnabled, true);
  await options.close();

  const before = (await windowUrls()).length;
  assert.deepEqual(await menu({ menuItemId: "page" }), { ok: true, added: 2 });
  assert.deepEqual((await windowUrls()).slice(before),
    [`${base}files/anim.gif`, `${base}files/z.pdf`]);
});

// What cannot be sent, or what the host or the window refuses, is told on the button: the
// extension's own reasons, or the host's (not "cannot reach the host").
test("a refusal shows its Japanese reason on the button", async () => {
  const before = await windowUrls();
  const text = (key) => worker.evaluate((key) => chrome.i18n.getMessage(key, [""]), key);
  const unreachable = (await text("errorNoHost")).split("[")[0];
  const none = { checks: [false, false, false, false, false, false], other: "", images: true };
  const cases = [
    { info: { menuItemId: "link", linkUrl: "mailto:someone@example.invalid" },
      reason: "errorNothingToSend" },
    { info: { menuItemId: "link", linkUrl: `${base}${"x".repeat(9000)}.zip` } },
    { info: { menuItemId: "page" }, choice: none, reason: "errorNoWantedFiles" },
  ];
  for (const { info, choice, reason } of cases) {
    if (choice) await worker.evaluate((c) => chrome.storage.local.set({ fileTypes: c }), choice);
    const outcome = await menu(info);
    assert.equal(outcome.ok, false, info.menuItemId);
    if (reason) assert.equal(outcome.error, await text(reason));
    else assert.ok(!outcome.error.startsWith(unreachable), outcome.error);
    assert.match(outcome.error, /[\u3040-\u30ff\u4e00-\u9fff]/, "a Japanese reason");
    assert.deepEqual(await button(), { badge: "!", title: outcome.error });
  }
  assert.deepEqual(await windowUrls(), before);
});

test("the menu items send a link, an image, a selection and a page to extract", async () => {
  // Each item exists (an update of a missing one fails).
  await worker.evaluate(async () => {
    for (const id of ["link", "image", "selection", "page", "extract"]) {
      await chrome.contextMenus.update(id, {});
    }
  });
  const select = (id) => page.evaluate((id) => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById(id));
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  }, id);
  const cases = [
    { info: { menuItemId: "link", linkUrl: `${base}files/b.zip` }, added: [`${base}files/b.zip`] },
    { info: { menuItemId: "image", srcUrl: `${base}img/e.gif` }, added: [`${base}img/e.gif`] },
    { info: { menuItemId: "selection" }, select: "chosen",
      added: [`${base}files/s1.lzh`, `${base}files/s2.txt`] },
    // Text without links: the URLs written in it, without the sentence's punctuation.
    { info: { menuItemId: "selection" }, select: "written",
      added: ["ftp://127.0.0.1/pub/t.lzh", "http://127.0.0.1/u.zip"] },
    // The window skips what it holds already (letter case ignored).
    { info: { menuItemId: "link", linkUrl: `${base}FILES/A.JPG` }, added: [] },
  ];
  for (const { info, select: id, added } of cases) {
    if (id) await select(id);
    const before = (await windowUrls()).length;
    assert.deepEqual(await menu(info), { ok: true, added: added.length }, info.menuItemId);
    assert.deepEqual((await windowUrls()).slice(before), added, info.menuItemId);
  }
  assert.deepEqual(await menu({ menuItemId: "extract" }), { ok: true });
});

// A click with no window running: the host starts one, which comes up with the URL.
test("with no window running the host starts one with the URLs", async () => {
  const ended = new Promise((resolve) => window.once("exit", resolve));
  window.kill();
  await ended;
  await waitFor("the window's bus name to go", async () =>
    ((await windowRuns()) ? undefined : true));
  const late = `${base}files/late.zip`;
  assert.deepEqual(await menu({ menuItemId: "link", linkUrl: late }), { ok: true, added: 1 });
  const urls = await waitFor("the new window's list", async () =>
    ((await windowRuns()) && (await windowUrls()).includes(late) ? windowUrls() : undefined));
  assert.equal(urls.at(-1), late);
});
