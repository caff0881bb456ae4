// Helpers of the unit tests; nothing of the interface imports them.

/** A promise the test settles by hand, standing in for a command that takes its time. */
export function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
