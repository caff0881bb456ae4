import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { X } from "lucide-react";
import { Button } from "./Button";
import { dialogs, type OpenDialog } from "./dialogStack";

export function Modal({
  open,
  title,
  children,
  footer,
  wide = false,
  onClose,
  onSubmit,
}: {
  open: boolean;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  onClose: () => void;
  /**
   * Makes the dialog a form: Enter in one of its fields submits it through the footer's submit
   * button (a Button of type "submit"), and not while that button is disabled.
   */
  onSubmit?: () => void;
}) {
  const { t } = useTranslation();
  const titleId = useId();
  // The dialog takes its place on the stack when it opens and keeps it while its close handler
  // changes from render to render; Escape reaches it only while no dialog lies over it.
  const entry = useRef<OpenDialog>({ close: onClose });
  useEffect(() => {
    entry.current.close = onClose;
  }, [onClose]);
  useEffect(() => {
    if (!open) return;
    return dialogs.push(entry.current);
  }, [open]);
  if (!open) return null;
  const content = (
    <>
      <div className="modal-body">{children}</div>
      {footer && <footer className="modal-foot">{footer}</footer>}
    </>
  );
  // Only Escape and the close button close a dialog: a click beside it (or the second click of
  // a double-click on the button that opened it) must not throw away what was typed.
  return (
    <div className="modal-backdrop">
      <div className={wide ? "modal wide" : "modal"} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="modal-head">
          <h2 id={titleId} className="modal-title">
            {title}
          </h2>
          <Button variant="ghost" size="sm" icon={<X size={14} />} aria-label={t("common.close")} onClick={onClose} />
        </header>
        {onSubmit ? (
          // The pages check their fields by their own rules (a mileage of 12.6 is rounded, not
          // refused), so the browser's own checks stay out of the way.
          <form
            className="modal-form"
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              onSubmit();
            }}
          >
            {content}
          </form>
        ) : (
          content
        )}
      </div>
    </div>
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  body?: ReactNode;
  statements?: readonly ReactNode[];
  confirmLabel: ReactNode;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/**
 * A confirmation with one box per statement; confirming needs every box ticked. The boxes live
 * only while the dialog is open and are keyed by the number of statements, so they start
 * unticked whenever the dialog opens or the statements change in number.
 */
export function ConfirmDialog(props: ConfirmDialogProps) {
  if (!props.open) return null;
  return <OpenConfirmDialog key={props.statements?.length ?? 0} {...props} />;
}

function OpenConfirmDialog({
  title,
  body,
  statements = [],
  confirmLabel,
  danger = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const { t } = useTranslation();
  const [ticked, setTicked] = useState<boolean[]>(() => statements.map(() => false));
  const allTicked = ticked.every(Boolean);
  return (
    <Modal
      open
      title={title}
      onClose={onCancel}
      footer={
        <>
          <Button variant="ghost" label={t("common.cancel")} onClick={onCancel} />
          <Button variant={danger ? "danger" : "primary"} label={confirmLabel} disabled={!allTicked} onClick={onConfirm} />
        </>
      }
    >
      {body && <div className="confirm-body">{body}</div>}
      {statements.length > 0 && (
        <div className="confirm-statements">
          {statements.map((statement, i) => (
            <label key={i} className="check">
              <input
                type="checkbox"
                checked={ticked[i] ?? false}
                onChange={(e) => {
                  const checked = e.target.checked;
                  setTicked((prev) => prev.map((v, j) => (j === i ? checked : v)));
                }}
              />
              <span>{statement}</span>
            </label>
          ))}
        </div>
      )}
    </Modal>
  );
}
