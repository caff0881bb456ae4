import { useTranslation } from "react-i18next";
import { Callout, KeyValueList } from "../components/Layout";
import { TechnicalDetail } from "../frame/ErrorBox";
import { errorText } from "../frame/errorText";
import type { EcuIdentity } from "../frame/types";

/** What a control unit told about itself, or why it told nothing. */
export function IdentityView({ identity }: { identity: EcuIdentity }) {
  const { t } = useTranslation();
  if (!identity.responded) {
    // The host gives only the failure's code: its sentence in the page's language, the code beside it.
    const code = identity.error ?? "";
    return (
      <Callout tone="warn" title={t("scan.not_responding")}>
        {code !== "" && (
          <>
            {errorText({ code, message: code })}
            <TechnicalDetail text={code} />
          </>
        )}
      </Callout>
    );
  }
  return (
    <KeyValueList
      rows={[
        { label: t("ecu.system_name"), value: identity.system_name },
        { label: t("ecu.part_number"), value: identity.part_number, mono: true },
        { label: t("ecu.software"), value: identity.software_version, mono: true },
        { label: t("ecu.hardware"), value: identity.hardware_number, mono: true },
        { label: t("ecu.serial"), value: identity.serial, mono: true },
        { label: t("ecu.coding"), value: identity.coding, mono: true },
        { label: t("ecu.protocol"), value: identity.protocol },
      ]}
    />
  );
}
