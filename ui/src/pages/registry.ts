// The pages that exist, by id. The navigation offers a page only once it is registered here.
import type { ComponentType } from "react";
import type { PageId } from "../frame/pages";
import { ConnectionPage } from "./diagnostics/ConnectionPage";
import { DashboardPage } from "./diagnostics/DashboardPage";
import { IdentificationPage } from "./diagnostics/IdentificationPage";
import { GaragePage } from "./workshop/GaragePage";
import { EcuInfoPage } from "./service/EcuInfoPage";
import { BasicSettingsPage, OutputTestsPage, ServiceFunctionsPage } from "./service/ServicePage";
import { AdaptationsPage } from "./vag/AdaptationsPage";
import { OneClickPage } from "./vag/OneClickPage";
import { SettingsPage } from "./system/SettingsPage";
import { LibraryPage } from "./workshop/LibraryPage";

export type PageComponent = ComponentType;

export const PAGES: Partial<Record<PageId, PageComponent>> = {
  dashboard: DashboardPage,
  connection: ConnectionPage,
  identification: IdentificationPage,
  garage: GaragePage,
  one_click: OneClickPage,
  output_tests: OutputTestsPage,
  basic_settings: BasicSettingsPage,
  service: ServiceFunctionsPage,
  adaptations: AdaptationsPage,
  ecu_info: EcuInfoPage,
  library: LibraryPage,
  settings: SettingsPage,
};
