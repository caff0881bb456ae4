import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { useAppStore } from "../frame/store";
import { lookupDtcTitle } from "./dtcTitles";

/** The generic title of a trouble code in the interface language, or why there is none. */
export function DtcTitle({ code }: { code: string }) {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const title = lookupDtcTitle(code, lang);
  if (!title.found) {
    return (
      <span className="muted dtc-no-title">
        {t(title.manufacturerSpecific ? "dtc.manufacturer_no_definition" : "dtc.no_definition")}
      </span>
    );
  }
  return (
    <span className="dtc-title">
      {title.title} <Badge>{t("dtc.generic")}</Badge>
    </span>
  );
}
