// The file types a page's links are filtered by: the same six slots as the program's
// extraction wizard (JPEG, ZIP, HTML, GIF, LZH and "other" with its own list), with the
// same defaults. Shared by the background script and the options page.
import { api } from "./common.js";

export const kTypeLists = [
  ".jpg;.jpeg",
  ".zip",
  ".htm;.html;.shtml;.pl;.cgi;.asp;.dll",
  ".gif",
  ".lzh",
];

export const kDefaultChoice = {
  checks: [true, false, false, false, false, false],
  other: ".xxx;.yyy",
  images: true,
};

const kStorageKey = "fileTypes";

// The stored choice, each field falling back to its default when missing or of the wrong
// kind (storage may hold what an older version wrote).
export async function loadChoice() {
  const stored = (await api.storage.local.get(kStorageKey))[kStorageKey] ?? {};
  const checks = Array.isArray(stored.checks) && stored.checks.length === 6
    ? stored.checks.map(Boolean)
    : kDefaultChoice.checks;
  return {
    checks,
    other: typeof stored.other === "string" ? stored.other : kDefaultChoice.other,
    images: typeof stored.images === "boolean" ? stored.images : kDefaultChoice.images,
  };
}

export function saveChoice(choice) {
  return api.storage.local.set({ [kStorageKey]: choice });
}

// The extension of the URL's last path segment from its last "."; a segment without one
// (a directory, a script without a suffix) counts as ".html", as in the wizard.
export function extensionOf(url) {
  let path;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url;
  }
  const segment = path.slice(path.lastIndexOf("/") + 1);
  const dot = segment.lastIndexOf(".");
  return dot < 0 ? ".html" : segment.slice(dot).toLowerCase();
}

// The chosen slots' lists joined into one; every entry is followed by ";" so that a plain
// substring search for ".ext;" finds whole entries only.
export function wantedList(choice) {
  const lists = kTypeLists.filter((_, slot) => choice.checks[slot]);
  if (choice.checks[5]) lists.push(choice.other);
  return lists.map((list) => list.toLowerCase() + ";").join("");
}

export function isWanted(url, list) {
  return list.includes(extensionOf(url) + ";");
}
