import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Loader2 } from "lucide-react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  variant?: ButtonVariant;
  size?: "sm" | "md";
  icon?: ReactNode;
  loading?: boolean;
  label?: ReactNode;
  children?: ReactNode;
  /**
   * For a button that turns into its own opposite (start and pause): the second click of a
   * double-click is not taken as a click on the opposite.
   */
  ignoreRepeatClicks?: boolean;
}

/** True for the second and later clicks of a multi-click; a key press has no click count. */
export const isRepeatClick = (e: { detail: number }): boolean => e.detail > 1;

/** While loading it shows a spinner in place of its icon and cannot be pressed again. */
export function Button({
  variant = "secondary",
  size = "md",
  icon,
  loading = false,
  disabled = false,
  label,
  children,
  className,
  type = "button",
  ignoreRepeatClicks = false,
  onClick,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      className={`btn btn-${variant} btn-${size}${className ? ` ${className}` : ""}`}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      onClick={ignoreRepeatClicks && onClick ? (e) => isRepeatClick(e) || onClick(e) : onClick}
      {...rest}
    >
      {loading ? <Loader2 className="btn-icon spin" size={size === "sm" ? 13 : 15} aria-hidden /> : icon}
      {label ?? children}
    </button>
  );
}
