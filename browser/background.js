// The context-menu items and the toolbar button: each gathers URLs (or a page for the
// wizard) and hands them to the program through its native messaging host. The outcome is
// shown on the button of the tab it came from: the number sent, or "!" with the reason as
// the button's title (notifications would need another permission).
import { api, t } from "./common.js";
import { isWanted, loadChoice, wantedList } from "./filetypes.js";
import { ask } from "./host.js";

const kSchemes = new Set(["http:", "https:", "ftp:"]);

const kMenus = [
  { id: "link", contexts: ["link"], title: "menuLink" },
  { id: "image", contexts: ["image"], title: "menuImage" },
  { id: "selection", contexts: ["selection"], title: "menuSelection" },
  { id: "page", contexts: ["page"], title: "menuPage" },
  { id: "extract", contexts: ["page"], title: "menuExtract" },
];

async function createMenus() {
  await api.contextMenus.removeAll();
  for (const menu of kMenus) {
    api.contextMenus.create({ id: menu.id, contexts: menu.contexts, title: t(menu.title) });
  }
}

// Runs inside the page (serialised by scripting.executeScript, so it must stand alone):
// the links and image sources of the page, or of the selection only.
function collectFromPage(selectionOnly) {
  const selection = window.getSelection();
  const inScope = (node) => {
    if (!selectionOnly) return true;
    for (let i = 0; i < selection.rangeCount; ++i) {
      if (selection.getRangeAt(i).intersectsNode(node)) return true;
    }
    return false;
  };
  // document.links holds the HTML a and area elements with an href (an SVG link's href is
  // no string and could not be handed back).
  const links = [...document.links].filter(inScope).map((a) => a.href);
  const images = [...document.images].filter(inScope).map((img) => img.currentSrc || img.src);
  return { links, images, text: selectionOnly ? selection.toString() : "" };
}

// http, https and ftp URLs only, each once, in the order given.
function downloadable(urls) {
  const seen = new Set();
  return urls.filter((url) => {
    let scheme;
    try {
      scheme = new URL(url).protocol;
    } catch {
      return false;
    }
    if (!kSchemes.has(scheme) || seen.has(url)) return false;
    seen.add(url);
    return true;
  });
}

async function readPage(tabId, frameId, selectionOnly) {
  const [frame] = await api.scripting.executeScript({
    target: { tabId, frameIds: [frameId] },
    func: collectFromPage,
    args: [selectionOnly],
  });
  return frame.result;
}

// The page's own links (its top frame), of the chosen types.
async function pageUrls(tabId) {
  const [found, choice] = await Promise.all([readPage(tabId, 0, false), loadChoice()]);
  const list = wantedList(choice);
  const candidates = choice.images ? [...found.links, ...found.images] : found.links;
  return candidates.filter((url) => isWanted(url, list));
}

// A URL written in text runs over the characters a URL may hold; punctuation that ends a
// sentence is not taken with it.
const kWrittenUrl = /(?:https?|ftp):\/\/[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]+/g;

// The selection's links and images, all of them: the user chose them by hand. A selection
// of plain text with URLs written in it gives those URLs.
async function selectionUrls(tabId, frameId) {
  const found = await readPage(tabId, frameId, true);
  const marked = [...found.links, ...found.images];
  if (marked.length) return marked;
  return (found.text.match(kWrittenUrl) ?? []).map((url) => url.replace(/[.,;:!?')]+$/, ""));
}

async function send(urls, page, noneReason = "errorNothingToSend") {
  const ready = downloadable(urls);
  if (!ready.length) return { ok: false, error: t(noneReason) };
  return ask({ type: "add", urls: ready, page });
}

async function show(tabId, outcome) {
  if (tabId === undefined || tabId < 0) return outcome;
  const sent = outcome.ok && typeof outcome.added === "number";
  const badge = !outcome.ok ? "!" : sent ? String(outcome.added) : "";
  const title = !outcome.ok
    ? outcome.error
    : sent ? t("sentTitle", outcome.added) : t("actionTitle");
  await api.action.setBadgeBackgroundColor({ tabId, color: outcome.ok ? "#2e7d32" : "#c62828" });
  await api.action.setBadgeText({ tabId, text: badge });
  await api.action.setTitle({ tabId, title });
  return outcome;
}

// A page's scripts may be out of reach (the browser's own pages, a store): say so.
async function fromPage(gather, page, noneReason) {
  let urls;
  try {
    urls = await gather();
  } catch (error) {
    return { ok: false, error: t("errorNoPageAccess", error?.message ?? error) };
  }
  return send(urls, page, noneReason);
}

async function outcomeOf(menuId, info, tab) {
  const page = info.pageUrl ?? tab?.url ?? "";
  switch (menuId) {
    case "link":
      return send([info.linkUrl], page);
    case "image":
      return send([info.srcUrl], page);
    case "selection":
      return fromPage(() => selectionUrls(tab.id, info.frameId ?? 0), page);
    case "page":
      return fromPage(() => pageUrls(tab.id), page, "errorNoWantedFiles");
    case "extract":
      return downloadable([page]).length
        ? ask({ type: "extract", page })
        : { ok: false, error: t("errorNothingToSend") };
  }
  return { ok: false, error: t("errorBadReply") };
}

// Both handlers answer with the outcome they showed, so that a caller (the browser ignores
// it; a test reads it) can tell what happened.
async function menuClicked(info, tab) {
  return show(tab?.id, await outcomeOf(info.menuItemId, info, tab));
}

async function actionClicked(tab) {
  return menuClicked({ menuItemId: "page", pageUrl: tab.url }, tab);
}

api.runtime.onInstalled.addListener(createMenus);
api.runtime.onStartup.addListener(createMenus);
api.contextMenus.onClicked.addListener(menuClicked);
api.action.onClicked.addListener(actionClicked);

// Headless browsers cannot click a context menu: the end-to-end test calls these.
globalThis.rakuda = { menuClicked, actionClicked };
