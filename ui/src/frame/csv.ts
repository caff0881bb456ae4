// CSV text as spreadsheet programs in the workshop read it: a byte-order mark, CR LF between
// rows, comma-separated cells.

export type CsvCell = string | number | boolean | null | undefined;

// A spreadsheet reads a text cell that begins with one of these as a formula (a tab or carriage
// return before one hides it from a quick look). Such a text, typed by anyone into a note or a
// name, must open as the text it is, never run.
const FORMULA_START = /^[=+\-@\t\r]/;
// A number written as text ("-3.5", "+12") is data, not a formula, and stays as it is.
const PLAIN_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The text of one cell: formula-looking text behind an apostrophe, then quoted where needed. */
export function csvCell(cell: CsvCell): string {
  if (cell === null || cell === undefined) return "";
  // String() of a number is the shortest decimal text that reads back as the same number.
  let text = String(cell);
  if (typeof cell === "string" && FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) text = "'" + text;
  return /[",\n;]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function toCsv(rows: readonly (readonly CsvCell[])[]): string {
  return "\uFEFF" + rows.map((row) => row.map(csvCell).join(",")).join("\r\n");
}
