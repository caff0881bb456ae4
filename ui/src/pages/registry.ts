// The pages that exist, by id. The navigation offers a page only once it is registered here.
import type { ComponentType } from "react";
import type { PageId } from "../frame/pages";
import { HistoryPage } from "./workshop/HistoryPage";
import { ReportsPage } from "./workshop/ReportsPage";

export type PageComponent = ComponentType;

export const PAGES: Partial<Record<PageId, PageComponent>> = {
  reports: ReportsPage,
  history: HistoryPage,
};
