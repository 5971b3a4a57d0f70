// The options page: which file types "このページのリンクをラクダ便へ" and the toolbar button
// send. Every change is stored at once.
import { api, kTypeLists, loadChoice, saveChoice } from "./filetypes.js";

const byId = (id) => document.getElementById(id);

for (const node of document.querySelectorAll("[data-i18n]")) {
  node.textContent = api.i18n.getMessage(node.dataset.i18n);
}

function typeBox(slot) {
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  box.id = `type${slot}`;
  label.append(box, " ", api.i18n.getMessage(`type${slot}`));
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
  byId("saved").textContent = api.i18n.getMessage("optionsSaved");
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

init();
