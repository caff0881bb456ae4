// The report's Unicode font, made by the build (build-tools/reportFont.ts).
declare module "virtual:report-font" {
  /** DejaVu Sans, cut down to the letters a report needs, as Base64 TrueType. */
  export const REPORT_FONT: string;
}
