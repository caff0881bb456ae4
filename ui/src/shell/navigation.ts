import type { LucideIcon } from "lucide-react";
import {
  Activity,
  Battery,
  BookOpen,
  Car,
  Cpu,
  FileText,
  Gauge,
  History,
  KeyRound,
  LayoutDashboard,
  ListChecks,
  MousePointerClick,
  Plug,
  Radar,
  ScanLine,
  Settings,
  SlidersHorizontal,
  TriangleAlert,
  Usb,
  Users,
  Wrench,
  Zap,
} from "lucide-react";
import type { PageId } from "../frame/pages";

export type NavGroup = "diagnostics" | "vag" | "service" | "workshop" | "system";

export const NAV_GROUPS: readonly NavGroup[] = ["diagnostics", "vag", "service", "workshop", "system"];

export interface NavItem {
  id: PageId;
  group: NavGroup;
  icon: LucideIcon;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { id: "dashboard", group: "diagnostics", icon: LayoutDashboard },
  { id: "connection", group: "diagnostics", icon: Plug },
  { id: "identification", group: "diagnostics", icon: Car },
  { id: "scan", group: "diagnostics", icon: ScanLine },
  { id: "modules", group: "diagnostics", icon: Cpu },
  { id: "dtc", group: "diagnostics", icon: TriangleAlert },
  { id: "live", group: "diagnostics", icon: Activity },
  { id: "coding", group: "vag", icon: KeyRound },
  { id: "long_coding", group: "vag", icon: ListChecks },
  { id: "one_click", group: "vag", icon: MousePointerClick },
  { id: "adaptations", group: "vag", icon: SlidersHorizontal },
  { id: "output_tests", group: "service", icon: Zap },
  { id: "basic_settings", group: "service", icon: Gauge },
  { id: "service", group: "service", icon: Wrench },
  { id: "ecu_info", group: "service", icon: Radar },
  { id: "battery", group: "service", icon: Battery },
  { id: "reports", group: "workshop", icon: FileText },
  { id: "history", group: "workshop", icon: History },
  { id: "library", group: "workshop", icon: BookOpen },
  { id: "garage", group: "workshop", icon: Users },
  { id: "adapters", group: "system", icon: Usb },
  { id: "settings", group: "system", icon: Settings },
];

export const navIcon = (id: PageId): LucideIcon => NAV_ITEMS.find((item) => item.id === id)?.icon ?? LayoutDashboard;

/**
 * The navigation for a search text: a page matches when the trimmed, lower-cased query is empty
 * or is contained in its label in either language. Groups without a match are left out; the
 * table's order stays.
 */
export function filterNavigation(
  items: readonly NavItem[],
  query: string,
  label: (id: PageId) => string,
  otherLabel: (id: PageId) => string,
): { group: NavGroup; items: NavItem[] }[] {
  const q = query.trim().toLowerCase();
  const matches = (item: NavItem) =>
    q === "" || label(item.id).toLowerCase().includes(q) || otherLabel(item.id).toLowerCase().includes(q);
  return NAV_GROUPS.map((group) => ({ group, items: items.filter((i) => i.group === group && matches(i)) })).filter(
    (g) => g.items.length > 0,
  );
}
