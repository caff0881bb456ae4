import { useId, type ReactElement, type ReactNode, cloneElement, isValidElement } from "react";
import { AlertTriangle, Info } from "lucide-react";
import { MISSING } from "../format/format";
import type { Tone } from "./tone";

export function Card({
  title,
  actions,
  children,
  flush = false,
  className,
}: {
  title?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  /** No padding around the body (tables). */
  flush?: boolean;
  className?: string;
}) {
  return (
    <section className={`card${className ? ` ${className}` : ""}`}>
      {(title || actions) && (
        <header className="card-head">
          <h2 className="card-title">{title}</h2>
          {actions && <div className="card-actions">{actions}</div>}
        </header>
      )}
      <div className={flush ? "card-body flush" : "card-body"}>{children}</div>
    </section>
  );
}

export function PageHeader({ title, subtitle, actions }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode }) {
  return (
    <div className="page-header">
      <div>
        <h1 className="page-title">{title}</h1>
        {subtitle && <p className="page-subtitle">{subtitle}</p>}
      </div>
      {actions && <div className="page-actions">{actions}</div>}
    </div>
  );
}

export function EmptyState({
  icon,
  title,
  description,
  action,
}: {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="empty-state">
      {icon && <div className="empty-icon">{icon}</div>}
      <div className="empty-title">{title}</div>
      {description && <div className="empty-desc">{description}</div>}
      {action && <div className="empty-action">{action}</div>}
    </div>
  );
}

export function Callout({ tone = "accent", title, children }: { tone?: Tone; title?: ReactNode; children?: ReactNode }) {
  const Icon = tone === "warn" || tone === "err" ? AlertTriangle : Info;
  return (
    <div className={`callout tone-${tone}`} role={tone === "err" ? "alert" : undefined}>
      <Icon className="callout-icon" size={16} aria-hidden />
      <div className="callout-text">
        {title && <div className="callout-title">{title}</div>}
        {children && <div className="callout-body">{children}</div>}
      </div>
    </div>
  );
}

/** A label bound to its control (the control gets the id when it has none). */
export function Field({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: ReactElement }) {
  const autoId = useId();
  const existing = isValidElement<{ id?: string }>(children) ? children.props.id : undefined;
  const id = existing ?? autoId;
  const control = isValidElement<{ id?: string }>(children) && !existing ? cloneElement(children, { id }) : children;
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {control}
      {hint && <div className="field-hint">{hint}</div>}
    </div>
  );
}

export interface TabItem<T extends string> {
  id: T;
  label: ReactNode;
}

export function Tabs<T extends string>({
  items,
  value,
  onChange,
}: {
  items: readonly TabItem<T>[];
  value: T;
  onChange: (id: T) => void;
}) {
  return (
    <div className="tabs" role="tablist">
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="tab"
          aria-selected={item.id === value}
          className={item.id === value ? "tab selected" : "tab"}
          onClick={() => onChange(item.id)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

export interface KeyValueRow {
  label: ReactNode;
  value?: ReactNode;
  mono?: boolean;
}

export function KeyValueList({ rows }: { rows: readonly KeyValueRow[] }) {
  return (
    <dl className="kv-list">
      {rows.map((row, i) => (
        <div className="kv-row" key={i}>
          <dt>{row.label}</dt>
          <dd className={row.mono ? "mono" : undefined}>
            {row.value === null || row.value === undefined || row.value === "" ? MISSING : row.value}
          </dd>
        </div>
      ))}
    </dl>
  );
}
