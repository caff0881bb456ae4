/** One read of a data identifier as vag_read_did returns it. */
export interface DidRead {
  /** Four upper-case hex digits. */
  did: string;
  /** The payload in upper-case hex. */
  hex: string;
  /** The payload's printable text. */
  ascii: string;
  /** The payload's length in bytes. */
  length: number;
  is_demo: boolean;
}
