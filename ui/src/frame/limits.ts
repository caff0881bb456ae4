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

/** A name longer than the host keeps, or null. */
export function nameRefusal(name: string, maxBytes: number): Refusal | null {
  const bytes = utf8Bytes(name);
  return bytes > maxBytes ? { key: "refusals.name_too_long", params: { max: maxBytes, n: bytes } } : null;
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
