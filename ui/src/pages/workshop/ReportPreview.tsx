import { MISSING } from "../../format/format";
import { fixedT } from "../../i18n";
import { isImageLogo, type ReportModel, type ReportSection } from "./reportModel";
import "./workshop.css";

function SectionBody({ section }: { section: ReportSection }) {
  if ("kv" in section) {
    return (
      <dl className="report-kv">
        {section.kv.map((pair, i) => (
          <div className="report-kv-row" key={i}>
            <dt>{pair.label}</dt>
            <dd>{pair.value}</dd>
          </div>
        ))}
      </dl>
    );
  }
  if ("table" in section) {
    return (
      <table className="report-table">
        <thead>
          <tr>
            {section.table.head.map((cell, i) => (
              <th key={i}>{cell}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {section.table.rows.map((row, r) => (
            <tr key={r}>
              {row.map((cell, c) => (
                <td key={c} className={section.table.codeColumns?.includes(c) ? "report-code" : undefined}>
                  {cell}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    );
  }
  return <p className="report-text">{section.text}</p>;
}

/** The report as it prints: light paper whatever the theme, in the report's own language. */
export function ReportPreview({ model }: { model: ReportModel }) {
  const { workshop } = model;
  const contact = [workshop.address, workshop.phone].filter((part) => part !== "").join(" · ");
  return (
    <article id="report-print" className="report-preview" lang={model.lang}>
      <header className="report-head">
        <div className="report-workshop">
          {isImageLogo(workshop.logo) && <img className="report-logo" src={workshop.logo} alt="" />}
          <div>
            <div className="report-workshop-name">{workshop.name || MISSING}</div>
            {contact && <div className="report-contact">{contact}</div>}
          </div>
        </div>
        <div className="report-title-block">
          <div className="report-title">{model.title}</div>
          <div className="report-generated">{model.generated}</div>
        </div>
      </header>
      {model.isDemo && <div className="report-demo">{fixedT(model.lang)("report.demo_watermark")}</div>}
      {model.sections.map((section, i) => (
        <section className="report-section" key={i}>
          <h3 className="report-section-title">{section.title}</h3>
          <SectionBody section={section} />
        </section>
      ))}
      {workshop.footer && <footer className="report-footer">{workshop.footer}</footer>}
    </article>
  );
}
