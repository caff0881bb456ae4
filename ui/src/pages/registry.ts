// The pages that exist, by id. The navigation offers a page only once it is registered here.
import { lazy, type ComponentType } from "react";
import type { PageId } from "../frame/pages";
import { ConnectionPage } from "./diagnostics/ConnectionPage";
import { DashboardPage } from "./diagnostics/DashboardPage";
import { IdentificationPage } from "./diagnostics/IdentificationPage";
import { GaragePage } from "./workshop/GaragePage";
import { DtcPage } from "./diagnostics/DtcPage";
import { ModulesPage } from "./diagnostics/ModulesPage";
import { ScanPage } from "./diagnostics/ScanPage";
import { EcuInfoPage } from "./service/EcuInfoPage";
import { BasicSettingsPage, OutputTestsPage, ServiceFunctionsPage } from "./service/ServicePage";
import { AdaptationsPage } from "./vag/AdaptationsPage";
import { OneClickPage } from "./vag/OneClickPage";
import { AdaptersPage } from "./system/AdaptersPage";
import { SettingsPage } from "./system/SettingsPage";
import { CodingPage } from "./vag/CodingPage";
import { LongCodingPage } from "./vag/LongCodingPage";
import { HistoryPage } from "./workshop/HistoryPage";
import { LibraryPage } from "./workshop/LibraryPage";
import { ReportsPage } from "./workshop/ReportsPage";

export type PageComponent = ComponentType;

export const PAGES: Partial<Record<PageId, PageComponent>> = {
  dashboard: DashboardPage,
  connection: ConnectionPage,
  identification: IdentificationPage,
  garage: GaragePage,
  coding: CodingPage,
  long_coding: LongCodingPage,
  // The chart pages load when first opened, with the chart library only they use.
  live: lazy(() => import("./diagnostics/LivePage").then((m) => ({ default: m.LivePage }))),
  battery: lazy(() => import("./service/BatteryPage").then((m) => ({ default: m.BatteryPage }))),
  scan: ScanPage,
  modules: ModulesPage,
  dtc: DtcPage,
  one_click: OneClickPage,
  output_tests: OutputTestsPage,
  basic_settings: BasicSettingsPage,
  service: ServiceFunctionsPage,
  adaptations: AdaptationsPage,
  ecu_info: EcuInfoPage,
  reports: ReportsPage,
  history: HistoryPage,
  library: LibraryPage,
  adapters: AdaptersPage,
  settings: SettingsPage,
};
