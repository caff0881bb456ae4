import { useState } from "react";
import { useKeptAction, type ActionState } from "./useAction";

export interface ReadClearKeys {
  /** Where the read is kept beside the app store. */
  read: string;
  /** Where the clear is kept beside the app store. */
  clear: string;
  /** The header's busy texts of the read and of the clear, which say whose memory it is. */
  busy: { read: string; clear: string };
}

export interface ReadClear<R> {
  read: ActionState<[], R>;
  clear: ActionState<[], void>;
  /** Opens the confirmation; nothing is cleared before it is confirmed. */
  askClear: () => void;
  /** The props of the confirmation dialog: cancelling closes it, confirming runs the clear. */
  confirmation: { open: boolean; onCancel: () => void; onConfirm: () => void };
}

/**
 * A fault memory's read, and its clear behind a confirmation, after which the memory is read
 * again so the page shows what is left. Both run on when the page is left and are there on return.
 */
export function useReadClear<R>(keys: ReadClearKeys, read: () => Promise<R>, clear: () => Promise<void>): ReadClear<R> {
  const [confirming, setConfirming] = useState(false);
  const readAction = useKeptAction(keys.read, read, { busy: keys.busy.read });
  const clearAction = useKeptAction(
    keys.clear,
    async () => {
      await clear();
      await readAction.run();
    },
    { busy: keys.busy.clear },
  );
  return {
    read: readAction,
    clear: clearAction,
    askClear: () => setConfirming(true),
    confirmation: {
      open: confirming,
      onCancel: () => setConfirming(false),
      onConfirm: () => {
        setConfirming(false);
        void clearAction.run();
      },
    },
  };
}
