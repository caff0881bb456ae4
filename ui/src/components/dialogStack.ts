// The dialogs open at one time, in the order they opened. A dialog can open over another (the
// path question over the recordings list): Escape closes only the one on top, so the one below
// keeps what was typed or chosen in it, just as the top one's close button does.

export interface OpenDialog {
  /** Closes the dialog as its own close button would. */
  close: () => void;
}

export class DialogStack {
  private open: OpenDialog[] = [];

  /** Puts a dialog on top; the returned function takes it off again, wherever it is by then. */
  push(dialog: OpenDialog): () => void {
    this.open.push(dialog);
    return () => {
      const at = this.open.lastIndexOf(dialog);
      if (at >= 0) this.open.splice(at, 1);
    };
  }

  get size(): number {
    return this.open.length;
  }

  /** Escape closes the top dialog and nothing else; other keys are left alone. */
  key(e: Pick<KeyboardEvent, "key" | "preventDefault">): void {
    if (e.key !== "Escape") return;
    const top = this.open[this.open.length - 1];
    if (!top) return;
    e.preventDefault();
    top.close();
  }
}

/** The dialogs of the page; one key listener serves them all. */
export const dialogs = new DialogStack();

if (typeof window !== "undefined") window.addEventListener("keydown", (e) => dialogs.key(e));
