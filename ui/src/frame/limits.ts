// The limits the host holds typed input to, in one place, and the refusal a page shows beside
// the field before it sends anything: the technician reads what to change instead of a refusal
// after the fact. The host checks them again; these only keep its refusals from being reached.

/** Bytes of UTF-8 the host allows in a customer's name. */
export const CUSTOMER_NAME_BYTES = 200;
/** Bytes of UTF-8 the host allows in the name of a saved coding profile. */
export const PROFILE_NAME_BYTES = 120;
/**
 * The largest mileage the editor takes. The host stores any whole number, but a page number is
 * exact only to 2^53 and no odometer shows more than seven digits.
 */
export const MILEAGE_MAX = 9_999_999;

/** A refusal as a translation key of the group `refusals` and the key's values. */
export interface Refusal {
  key: string;
  params?: Record<string, number | string>;
}

const encoder = new TextEncoder();

export function utf8Bytes(text: string): number {
  return encoder.encode(text).length;
}

/**
 * A text longer than the host keeps in `maxBytes` bytes of UTF-8, told as a technician counts:
 * by how many letters to shorten it at its end (`count`). A Latin letter takes one byte, but ë,
 * ç, Greek and Cyrillic letters take two and an emoji four, so when the text holds such letters
 * the refusal says so (`_wide`) and `max` is the number of Latin letters that fit. Null when it
 * fits. One rule for every field the host limits in bytes.
 */
export function nameRefusal(name: string, maxBytes: number): Refusal | null {
  let over = utf8Bytes(name) - maxBytes;
  if (over <= 0) return null;
  const all = Array.from(name);
  let count = 0;
  for (let i = all.length - 1; i >= 0 && over > 0; i--, count++) over -= utf8Bytes(all[i]);
  const wide = all.length !== utf8Bytes(name);
  return { key: wide ? "refusals.name_too_long_wide" : "refusals.name_too_long", params: { count, max: maxBytes } };
}

/**
 * A typed mileage the editor cannot keep: no number at all, or above MILEAGE_MAX; else null. An
 * empty text is no refusal (it means "none"), nor are a fraction or a value below zero: the
 * editor rounds and raises those to 0 as it always has.
 */
export function mileageRefusal(text: string): Refusal | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  if (!Number.isFinite(n) || Math.round(n) > MILEAGE_MAX) return { key: "refusals.whole_number", params: { min: 0, max: MILEAGE_MAX } };
  return null;
}
