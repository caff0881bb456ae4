import { useTranslation } from "react-i18next";
import { useAppStore } from "../frame/store";

/** Shown while the open connection is the simulated one. */
export function DemoStrip() {
  const { t } = useTranslation();
  const isDemo = useAppStore((s) => s.connection?.info.is_demo === true);
  if (!isDemo) return null;
  return (
    <div className="demo-strip" role="status">
      DEMO — {t("demo.banner")}
    </div>
  );
}
