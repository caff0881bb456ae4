// Rules of the dashboard: the recent-sessions list and where its buttons lead.
import type { PageId } from "../../frame/pages";

export const RECENT_SESSIONS = 8;

export const QUICK_ACTIONS: readonly PageId[] = ["scan", "dtc", "live", "reports"];
