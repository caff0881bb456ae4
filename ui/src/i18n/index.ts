// The translator: Albanian is the default and the fallback; texts are fixed in the program.
import i18next, { type i18n as I18n, type TOptions } from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./en";
import sq from "./sq";

export type Lang = "sq" | "en";
export const LANGS: readonly Lang[] = ["sq", "en"];
/** Each language named in itself, as the language choices show it. */
export const LANG_LABELS: Record<Lang, string> = { sq: "Shqip", en: "English" };
export const resources = { sq: { translation: sq }, en: { translation: en } } as const;

const baseOptions = {
  resources,
  fallbackLng: "sq",
  defaultNS: "translation",
  ns: ["translation"],
  // React escapes every inserted value as text; escaping here as well would show entities.
  interpolation: { escapeValue: false },
  returnNull: false,
  initImmediate: false,
} as const;

export const i18n: I18n = i18next.createInstance();
i18n.use(initReactI18next).init({ ...baseOptions, lng: "sq" });

/** Switches the interface language (the store calls this). */
export function changeLanguage(lang: Lang): void {
  void i18n.changeLanguage(lang);
}

export function currentLang(): Lang {
  return i18n.language === "en" ? "en" : "sq";
}

/** Whether the key names a text in the current language or the fallback; a group is no text. */
export function hasText(key: string, lang: Lang = currentLang()): boolean {
  for (const l of lang === "sq" ? ["sq"] : [lang, "sq"]) {
    if (typeof i18n.getResource(l, "translation", key) === "string") return true;
  }
  return false;
}

export function t(key: string, options?: TOptions): string {
  return i18n.t(key, options) as string;
}

/** A translator bound to one language whatever the interface language is (reports). */
export function fixedT(lang: Lang): (key: string, options?: TOptions) => string {
  const fixed = i18n.getFixedT(lang);
  return (key, options) => fixed(key, options) as string;
}

/** The other interface language: the navigation search reads labels in it too. */
export function otherLang(lang: Lang): Lang {
  return lang === "sq" ? "en" : "sq";
}
