import { createContext, useContext, useState, type ButtonHTMLAttributes, type HTMLAttributes, type ReactNode } from "react";
import { toggleOpenValues } from "./accordionValues.ts";

interface AccordionState {
  openValues: ReadonlySet<string>;
  toggle: (value: string) => void;
}
interface ItemState {
  value: string;
  open: boolean;
  toggle: () => void;
}

const AccordionContext = createContext<AccordionState | null>(null);
const ItemContext = createContext<ItemState | null>(null);

export interface AccordionProps extends Omit<HTMLAttributes<HTMLDivElement>, "defaultValue"> {
  multiple?: boolean;
  defaultValue?: string[];
  /** When given, the owner controls which items are open. */
  value?: string[];
  onValueChange?: (value: string[]) => void;
}

export function Accordion({
  multiple = false,
  defaultValue = [],
  value,
  onValueChange,
  children,
  ...props
}: AccordionProps) {
  const [ownValues, setOwnValues] = useState<string[]>(defaultValue);
  const current = value ?? ownValues;
  const toggle = (item: string) => {
    const next = toggleOpenValues(current, item, multiple);
    onValueChange?.(next);
    if (value === undefined) setOwnValues(next);
  };
  return (
    <AccordionContext.Provider value={{ openValues: new Set(current), toggle }}>
      <div {...props}>{children}</div>
    </AccordionContext.Provider>
  );
}

export function AccordionItem({ value, children, ...props }: HTMLAttributes<HTMLDivElement> & { value: string }) {
  const accordion = useContext(AccordionContext);
  const item = accordion ? { value, open: accordion.openValues.has(value), toggle: () => accordion.toggle(value) } : null;
  return (
    <ItemContext.Provider value={item}>
      <div {...props}>{children}</div>
    </ItemContext.Provider>
  );
}

export function AccordionTrigger({ onClick, ...props }: ButtonHTMLAttributes<HTMLButtonElement>) {
  const item = useContext(ItemContext);
  if (!item) throw new Error("AccordionTrigger must be used inside AccordionItem");
  return (
    <button
      type="button"
      aria-expanded={item.open}
      data-state={item.open ? "open" : "closed"}
      onClick={(event) => {
        onClick?.(event);
        item.toggle();
      }}
      {...props}
    />
  );
}

export function AccordionContent({ id, className, children }: { id?: string; className?: string; children?: ReactNode }) {
  const item = useContext(ItemContext);
  if (!item) throw new Error("AccordionContent must be used inside AccordionItem");
  if (!item.open) return null;
  return (
    <div id={id} className={className}>
      {children}
    </div>
  );
}
