import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { decodeDtcStatus, dtcStatusTone, statusByteText } from "./dtcStatus";

/** A status byte in hex, then one badge per set bit. */
export function DtcStatusBits({ status }: { status: number }) {
  const { t } = useTranslation();
  return (
    <span className="dtc-status">
      <span className="mono muted">{statusByteText(status)}</span>
      {decodeDtcStatus(status).map((bit) => (
        <Badge key={bit} tone={dtcStatusTone(bit)}>
          {t(`dtc.status.${bit}`)}
        </Badge>
      ))}
    </span>
  );
}
