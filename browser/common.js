// What every part of the extension uses: the browser's API (browser in Firefox, chrome in
// Chromium; both answer with promises under Manifest V3) and the texts of _locales.
export const api = globalThis.browser ?? globalThis.chrome;

export const t = (name, ...args) => api.i18n.getMessage(name, args.map(String));
