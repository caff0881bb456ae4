import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SETTING_DEFAULTS } from "../frame/settings";
import { NAV_GROUPS, NAV_ITEMS } from "../shell/navigation";
import en from "./en";
import { fixedT, hasText } from "./index";
import sq from "./sq";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    if (typeof value === "string") out.set(prefix + key, value);
    else for (const [k, v] of flatten(value, `${prefix}${key}.`)) out.set(k, v);
  }
  return out;
}

const enKeys = flatten(en as unknown as Tree);
const sqKeys = flatten(sq as unknown as Tree);
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("translation data", () => {
  it("has the same keys in both languages, with a text for each", () => {
    expect([...sqKeys.keys()].sort()).toEqual([...enKeys.keys()].sort());
    for (const [key, text] of [...enKeys, ...sqKeys]) expect(text.trim(), key).not.toBe("");
  });

  it("uses the same placeholders in both languages", () => {
    for (const [key, text] of enKeys) expect(placeholders(sqKeys.get(key)!), key).toEqual(placeholders(text));
  });

  it("has both plural forms for every plural key, counted by {{count}}", () => {
    const bases = new Set([...enKeys.keys()].filter((k) => /_(one|other)$/.test(k)).map((k) => k.replace(/_(one|other)$/, "")));
    expect(bases.size).toBeGreaterThan(0);
    for (const base of bases) {
      for (const form of ["_one", "_other"]) {
        expect(enKeys.has(base + form), base + form).toBe(true);
        expect(enKeys.get(base + form), base + form).toContain("{{count}}");
      }
    }
  });

  it.each([
    ["en", 1, "1 module responded"],
    ["en", 0, "0 modules responded"],
    ["en", 2, "2 modules responded"],
    ["sq", 1, "1 modul u përgjigj"],
    ["sq", 3, "3 module u përgjigjën"],
  ] as const)("picks the plural form in %s for %s", (lang, count, text) => {
    expect(fixedT(lang)("scan.responded", { count })).toBe(text);
  });

  it("falls back to the key path, or to the given default", () => {
    const t = fixedT("en");
    expect(t("modules.no_such_unit")).toBe("modules.no_such_unit");
    expect(t("modules_by_address.61", { defaultValue: "61" })).toBe("61");
  });

  // The header shows one of these while long work runs: two operations must never read alike.
  it.each([
    ["en", en],
    ["sq", sq],
  ] as const)("gives every long operation its own busy text in %s", (_lang, texts) => {
    const busy = [...Object.values(texts.busy), texts.scan.running];
    expect(busy.length).toBeGreaterThan(8);
    expect(new Set(busy).size).toBe(busy.length);
  });

  it("does not count a group as a text", () => {
    expect(hasText("errors.adapter")).toBe(false);
    expect(hasText("errors.adapter.bus_busy")).toBe(true);
    expect(hasText("errors.nope")).toBe(false);
  });
});

// Every literal key the code passes to the translator must exist, and so must every key the
// code builds from its own tables.
function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "i18n" ? [] : sourceFiles(path);
    // The settings module names setting keys ("report.language"), not translation keys.
    if (name === "settings.ts") return [];
    return /\.tsx?$/.test(name) && !name.endsWith(".test.ts") ? [path] : [];
  });
}

describe("keys used by the code", () => {
  const groups = new Set(Object.keys(en));
  const used = new Set<string>();
  for (const file of sourceFiles(join(__dirname, ".."))) {
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(/["'`]([a-z_]+(?:\.[a-zA-Z0-9_]+)+)["'`]/g)) {
      const key = m[1];
      // Setting keys such as "report.language" share their first word with a group of texts.
      if (key in SETTING_DEFAULTS) continue;
      if (groups.has(key.split(".")[0])) used.add(key);
    }
  }

  it("finds the keys in the sources", () => {
    expect(used.has("app.startup_failed")).toBe(true);
    expect(used.has("events.setting_not_saved")).toBe(true);
  });

  it("has a text for every literal key", () => {
    const missing = [...used].filter((key) => !enKeys.has(key) && !enKeys.has(`${key}_one`));
    expect(missing).toEqual([]);
  });

  it("has labels for every page and group of the navigation", () => {
    for (const item of NAV_ITEMS) expect(enKeys.has(`nav.${item.id}`), item.id).toBe(true);
    for (const group of NAV_GROUPS) expect(enKeys.has(`nav_group.${group}`), group).toBe(true);
  });
});
