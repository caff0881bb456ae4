// The pages that exist, by id. The navigation offers a page only once it is registered here.
import type { ComponentType } from "react";
import type { PageId } from "../frame/pages";
import { LivePage } from "./diagnostics/LivePage";
import { BatteryPage } from "./service/BatteryPage";
import { SettingsPage } from "./system/SettingsPage";
import { LibraryPage } from "./workshop/LibraryPage";

export type PageComponent = ComponentType;

export const PAGES: Partial<Record<PageId, PageComponent>> = {
  live: LivePage,
  battery: BatteryPage,
  library: LibraryPage,
  settings: SettingsPage,
};
