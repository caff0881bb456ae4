// The page ids of the navigation, in sidebar order, and their parameters.

export const PAGE_IDS = [
  "dashboard",
  "connection",
  "identification",
  "scan",
  "modules",
  "dtc",
  "live",
  "coding",
  "long_coding",
  "one_click",
  "adaptations",
  "output_tests",
  "basic_settings",
  "service",
  "ecu_info",
  "battery",
  "reports",
  "history",
  "library",
  "garage",
  "adapters",
  "settings",
] as const;

export type PageId = (typeof PAGE_IDS)[number];

export interface PageParams {
  /** Control-unit address for the modules page. */
  address?: string;
  /** Session id for the reports page. */
  session?: number;
}
