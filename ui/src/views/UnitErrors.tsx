// The units whose answers to a request sent to every unit were cut short, beside what the others
// answered: a cut-short answer must never read as "no codes" or "no such unit".
import { useTranslation } from "react-i18next";
import { unitErrorsOf, type PartResult } from "../frame/commandError";
import { TechnicalDetail } from "../frame/ErrorBox";
import { Callout } from "../components/Layout";

export function UnitErrors<T>({ part }: { part: PartResult<T> | null | undefined }) {
  const { t } = useTranslation();
  return (
    <>
      {unitErrorsOf(part).map(({ ecu, error }) => (
        <Callout key={ecu} tone="warn" title={t("common.unit_cut_short", { ecu })}>
          <TechnicalDetail text={`${error.code} — ${error.message}`} />
        </Callout>
      ))}
    </>
  );
}
