import { useTranslation } from "react-i18next";
import { Callout, Card, Field } from "../../components/Layout";
import { hex2 } from "../../format/format";
import type { Coding } from "./coding";
import { byteBits, byteFieldValue } from "./longCoding";

const BITS_HIGH_FIRST = [7, 6, 5, 4, 3, 2, 1, 0];

/**
 * The bytes of the proposal, eight to a row, with the selected byte's bits as switches. Bytes
 * and bits that differ from the original carry a warn ring.
 */
export function ByteEditor({
  original,
  proposal,
  selected,
  locked = false,
  onSelect,
  onBit,
  onByte,
}: {
  original: Coding;
  proposal: Coding;
  selected: number;
  /** While the unit is read or written the bits and the byte field cannot be changed. */
  locked?: boolean;
  onSelect: (index: number) => void;
  /** Bit n of the selected byte set (true) or cleared. */
  onBit: (bit: number, on: boolean) => void;
  onByte: (value: number) => void;
}) {
  const { t } = useTranslation();
  const value = proposal[selected] ?? 0;
  const before = original[selected] ?? 0;
  return (
    <Card title={t("long_coding.bytes")}>
      <div className="byte-grid" data-testid="byte-grid">
        {proposal.map((byte, index) => {
          const classes = ["byte-cell"];
          if (index === selected) classes.push("selected");
          if (byte !== original[index]) classes.push("changed");
          return (
            <button
              key={index}
              type="button"
              className={classes.join(" ")}
              aria-pressed={index === selected}
              aria-label={t("long_coding.byte_n", { n: index })}
              onClick={() => onSelect(index)}
            >
              <span className="byte-index">{index}</span>
              <span className="mono byte-hex">{hex2(byte)}</span>
            </button>
          );
        })}
      </div>
      <div className="byte-detail">
        <div className="byte-summary">
          <strong>{t("long_coding.byte_n", { n: selected })}</strong>{" "}
          <span className="mono" data-testid="byte-summary">
            {byteBits(value)} · 0x{hex2(value)} · {value}
          </span>
        </div>
        <div className="bit-switches" role="group" aria-label={t("long_coding.byte_n", { n: selected })}>
          {BITS_HIGH_FIRST.map((bit) => {
            const on = (value >> bit) & 1;
            const classes = ["bit-switch"];
            if (on) classes.push("on");
            if (on !== ((before >> bit) & 1)) classes.push("changed");
            return (
              <button
                key={bit}
                type="button"
                className={classes.join(" ")}
                aria-pressed={on === 1}
                aria-label={t("long_coding.bit_n", { n: bit })}
                data-bit={bit}
                disabled={locked}
                onClick={() => onBit(bit, on === 0)}
              >
                <span className="bit-label">{t("long_coding.bit_short", { n: bit })}</span>
                <span className="mono bit-value">{on}</span>
              </button>
            );
          })}
        </div>
        <Field label={t("long_coding.byte_value")}>
          <input
            // A new byte or a new value starts the field afresh from the byte.
            key={`${selected}:${value}`}
            className="input mono byte-field"
            defaultValue={hex2(value)}
            maxLength={2}
            spellCheck={false}
            readOnly={locked}
            onBlur={(e) => {
              const typed = byteFieldValue(e.currentTarget.value, value);
              if (typed === null) e.currentTarget.value = hex2(value);
              else onByte(typed);
            }}
          />
        </Field>
      </div>
      <Callout tone="accent" title={t("long_coding.no_labels")} />
    </Card>
  );
}
