// The options page: which file types "このページのリンクをラクダ便へ" and the toolbar button
// send (every change is stored at once), and whether the program's host answers.
import { t } from "./common.js";
import { kTypeLists, loadChoice, saveChoice } from "./filetypes.js";
import { ask } from "./host.js";

const byId = (id) => document.getElementById(id);

for (const node of document.querySelectorAll("[data-i18n]")) {
  node.textContent = t(node.dataset.i18n);
}

function typeBox(slot) {
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  box.id = `type${slot}`;
  label.append(box, " ", t(`type${slot}`));
  // Slots 0-4 have fixed lists; the "other" slot's list is the text field below.
  if (slot < kTypeLists.length) label.title = kTypeLists[slot];
  return label;
}

async function store() {
  await saveChoice({
    checks: [0, 1, 2, 3, 4, 5].map((slot) => byId(`type${slot}`).checked),
    other: byId("other").value.trim(),
    images: byId("images").checked,
  });
  byId("saved").textContent = t("optionsSaved");
}

async function init() {
  const choice = await loadChoice();
  const types = byId("types");
  for (let slot = 0; slot < 6; ++slot) types.append(typeBox(slot));
  choice.checks.forEach((on, slot) => (byId(`type${slot}`).checked = on));
  byId("other").value = choice.other;
  byId("other").disabled = !choice.checks[5];
  byId("images").checked = choice.images;
  byId("type5").addEventListener("change", () => {
    byId("other").disabled = !byId("type5").checked;
    if (byId("type5").checked) byId("other").select();
  });
  document.body.addEventListener("change", store);
}

// Whether the host answers, so that a missing installation shows before the first use.
async function showHost() {
  const reply = await ask({ type: "ping" });
  byId("host").textContent = reply.ok ? t("hostReady", reply.version ?? "?") : reply.error;
}

init();
showHost();
