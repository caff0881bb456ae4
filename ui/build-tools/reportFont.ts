// The Unicode font of the PDF report, made at build time from Debian's DejaVu Sans
// (fonts-dejavu-core; its licence lets it be embedded and cut down). Only the letters a workshop's
// customers' names and addresses need are kept (Latin with its extensions, Greek, Cyrillic,
// general punctuation), which makes the lazily loaded report writer about a sixth of the font.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";
import subsetFont from "subset-font";

export const REPORT_FONT_MODULE = "virtual:report-font";
const RESOLVED = "\0" + REPORT_FONT_MODULE;
const SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Inclusive code point ranges kept in the font.
const RANGES: readonly [number, number][] = [
  [0x0020, 0x024f], // Latin, Latin-1, Latin Extended-A and -B
  [0x0370, 0x052f], // Greek and Coptic, Cyrillic, Cyrillic Supplement
  [0x1e00, 0x1eff], // Latin Extended Additional
  [0x2000, 0x206f], // general punctuation, the special blanks of locale dates included
  [0x20ac, 0x20ac], // euro sign
  [0x2116, 0x2116], // numero sign
  [0x2122, 0x2122], // trade mark sign
];

function keptText(): string {
  let text = "";
  for (const [from, to] of RANGES) for (let c = from; c <= to; c++) text += String.fromCodePoint(c);
  return text;
}

/** A module whose one export, REPORT_FONT, is the cut-down TrueType font as Base64 text. */
export function reportFont(): Plugin {
  return {
    name: "karvelo-report-font",
    resolveId(id) {
      return id === REPORT_FONT_MODULE ? RESOLVED : null;
    },
    async load(id) {
      if (id !== RESOLVED) return null;
      let source: Buffer;
      try {
        source = readFileSync(SOURCE);
      } catch {
        throw new Error(`${SOURCE} is missing: install Debian's fonts-dejavu-core (scripts/setup.sh does)`);
      }
      const font = await subsetFont(source, keptText(), { targetFormat: "truetype" });
      return `export const REPORT_FONT = ${JSON.stringify(Buffer.from(font).toString("base64"))};`;
    },
  };
}
