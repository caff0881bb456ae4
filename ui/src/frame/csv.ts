// CSV text as spreadsheet programs in the workshop read it: a byte-order mark, CR LF between
// rows, comma-separated cells.

export type CsvCell = string | number | boolean | null | undefined;

function cellText(cell: CsvCell): string {
  if (cell === null || cell === undefined) return "";
  // String() of a number is the shortest decimal text that reads back as the same number.
  const text = String(cell);
  return /[",\n;]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function toCsv(rows: readonly (readonly CsvCell[])[]): string {
  return "\uFEFF" + rows.map((row) => row.map(cellText).join(",")).join("\r\n");
}
