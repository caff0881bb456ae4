import { useTranslation } from "react-i18next";
import { Download, KeyRound, Lock, MousePointerClick, Trash2 } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Callout, Card, EmptyState, PageHeader } from "../../components/Layout";
import { formatDateTime, orDash } from "../../format/format";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { saveFileWithDialog } from "../../frame/files";
import { useAppStore } from "../../frame/store";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { backupRowFile, backupRowFileName, type BackupRow } from "./codingBackups";
import "./coding.css";

/** Every coding backup of the workshop: originals (kept for good) and saved profiles. */
export function CodingPage() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const go = useAppStore((s) => s.go);
  const log = useAppStore((s) => s.log);
  const backups = useLoadedAction(() => core.backups_list());
  const remove = useAction(async (id: number) => {
    await core.backup_delete({ id });
    await backups.run();
  });
  const exportRow = useAction(async (row: BackupRow) => {
    const path = await saveFileWithDialog(backupRowFileName(row), backupRowFile(row), { ext: "json", label: "JSON" });
    if (path !== null) log("ok", "events.exported", { path });
  });
  const rows = backups.data ?? [];

  return (
    <div className="page coding-page">
      <PageHeader
        title={t("nav.coding")}
        subtitle={t("coding.subtitle")}
        actions={
          <>
            <Button variant="primary" icon={<KeyRound size={15} />} label={t("nav.long_coding")} onClick={() => go("long_coding")} />
            <Button icon={<MousePointerClick size={15} />} label={t("nav.one_click")} onClick={() => go("one_click")} />
          </>
        }
      />
      <Callout tone="accent" title={t("coding.immutable_note")} />
      <Card title={t("coding.backups")} flush>
        <ErrorBox error={lastError(backups, remove, exportRow)} />
        {backups.loading && backups.data === null ? (
          <div className="card-note muted">{t("common.loading")}</div>
        ) : rows.length === 0 ? (
          backups.error === null && <EmptyState title={t("coding.no_backups")} description={t("coding.no_backups_body")} />
        ) : (
          <table className="data-table" data-testid="backups">
            <thead>
              <tr>
                <th>{t("coding.date")}</th>
                <th>{t("ecu.address")}</th>
                <th>{t("coding.type")}</th>
                <th>{t("ecu.part_number")}</th>
                <th>{t("ecu.coding")}</th>
                <th>{t("vehicle.vin")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.id} data-kind={row.kind}>
                  <td className="when">{formatDateTime(row.created_at, lang)}</td>
                  <td className="mono">{row.address}</td>
                  <td>
                    <span className="badge-row">
                      {row.kind === "original" ? (
                        <Badge tone="ok">
                          <Lock size={10} aria-hidden /> {t("coding.original")}
                        </Badge>
                      ) : (
                        <Badge tone="accent" asWritten>
                          {row.name}
                        </Badge>
                      )}
                      {(row.is_demo === 1 || row.is_demo === true) && <Badge tone="warn">DEMO</Badge>}
                    </span>
                  </td>
                  <td className="mono">{orDash(row.part_number)}</td>
                  <td className="mono coding-cell">{row.coding}</td>
                  <td className="mono">{orDash(row.vin)}</td>
                  <td>
                    <span className="row-buttons">
                      <Button
                        size="sm"
                        icon={<Download size={13} />}
                        label={t("long_coding.export")}
                        onClick={() => void exportRow.run(row)}
                      />
                      {row.kind !== "original" && (
                        <Button
                          size="sm"
                          variant="danger"
                          icon={<Trash2 size={13} />}
                          label={t("common.delete")}
                          loading={remove.loading}
                          onClick={() => void remove.run(row.id)}
                        />
                      )}
                    </span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>
    </div>
  );
}
