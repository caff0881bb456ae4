/** The product name with its last two letters in the accent colour. */
export function Wordmark({ className }: { className?: string }) {
  return (
    <span className={`wordmark${className ? ` ${className}` : ""}`} aria-label="KARVELO">
      KARVE<span className="wordmark-accent">LO</span>
    </span>
  );
}
