import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { elementByFocusKey } from "./focusKeys.ts";
import { NATIVE_SELECT_TAP_EVENT } from "./selectKeys.ts";
import { pauseSpatialNavigation, resumeSpatialNavigation } from "./spatialNavigation.ts";
import { menuItemClasses, type ActionMenuItem } from "./actionMenuItem.ts";
import { joinClassNames } from "./joinClassNames.ts";
import { openKeyLayer } from "./keyLayers.ts";
import { computeMenuPosition, DEFAULT_MENU_SIZE, type MenuAnchor, type MenuPosition } from "./menuPosition.ts";

export type { ActionMenuItem } from "./actionMenuItem.ts";
export type { MenuAnchor } from "./menuPosition.ts";

export interface ActionMenuProps {
  title: string;
  open: boolean;
  /** "dpad" for the remote control; any other value for pointer use. */
  mode: string;
  source?: string;
  items: ActionMenuItem[];
  header?: ReactNode;
  onAction: (id: string) => void;
  onOpenChange: (open: boolean) => void;
  anchor?: MenuAnchor | null;
  restoreFocusKey?: string;
}

const CLOSE_KEYS = new Set(["Escape", "Backspace", "Back"]);

export function ActionMenu(props: ActionMenuProps) {
  const { title, open, mode, source, items, header, anchor } = props;
  const dpad = mode === "dpad";
  const latest = useRef(props);
  latest.current = props;
  const menuRef = useRef<HTMLDivElement | null>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const [highlighted, setHighlighted] = useState(0);
  const [pressedId, setPressedId] = useState<string | null>(null);
  // The state above paints the dimming; this guards a second press before that render.
  const pressPending = useRef(false);
  const [position, setPosition] = useState<MenuPosition>(() => computeMenuPosition(anchor));
  const highlightedRef = useRef(highlighted);
  highlightedRef.current = highlighted;

  const close = () => {
    latest.current.onOpenChange(false);
    const key = latest.current.restoreFocusKey;
    if (key) requestAnimationFrame(() => elementByFocusKey(key)?.focus());
  };
  const activate = (item: ActionMenuItem | undefined) => {
    if (!item || item.disabled || pressPending.current) return;
    if (item.feedback !== "dim-on-press") {
      latest.current.onAction(item.id);
      return;
    }
    pressPending.current = true;
    setPressedId(item.id);
    requestAnimationFrame(() => requestAnimationFrame(() => latest.current.onAction(item.id)));
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  const activateRef = useRef(activate);
  activateRef.current = activate;

  // Reset during the render that opens the menu, so the first paint already highlights item 0.
  const [shownOpen, setShownOpen] = useState(open);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setHighlighted(0);
      setPressedId(null);
    }
  }
  useEffect(() => {
    if (open) pressPending.current = false;
  }, [open]);

  useEffect(() => {
    setHighlighted((index) => Math.max(0, Math.min(index, items.length - 1)));
  }, [items.length]);

  useLayoutEffect(() => {
    if (!open) return;
    const box = menuRef.current?.getBoundingClientRect();
    const size =
      box && box.width > 0 && box.height > 0 ? { width: box.width, height: box.height } : DEFAULT_MENU_SIZE;
    setPosition(computeMenuPosition(anchor, size));
  }, [open, anchor, header, items.length]);

  useEffect(() => {
    if (!open) return;
    const layer = openKeyLayer();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!layer.isTop()) return;
      const count = latest.current.items.length;
      if (CLOSE_KEYS.has(event.key)) closeRef.current();
      else if (dpad && event.key === "ArrowDown") setHighlighted((i) => Math.min(i + 1, count - 1));
      else if (dpad && event.key === "ArrowUp") setHighlighted((i) => Math.max(i - 1, 0));
      else if (dpad && event.key === "Enter") activateRef.current(latest.current.items[highlightedRef.current]);
      else return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const onCloseRequest = () => closeRef.current();
    const onNativeTap = () => {
      if (dpad && layer.isTop()) activateRef.current(latest.current.items[highlightedRef.current]);
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("orvane-action-menu-close", onCloseRequest);
    window.addEventListener(NATIVE_SELECT_TAP_EVENT, onNativeTap);
    if (dpad) pauseSpatialNavigation();
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("orvane-action-menu-close", onCloseRequest);
      window.removeEventListener(NATIVE_SELECT_TAP_EVENT, onNativeTap);
      layer.remove();
      if (dpad) resumeSpatialNavigation();
    };
  }, [open, dpad]);

  useLayoutEffect(() => {
    if (open && dpad) itemRefs.current[highlighted]?.focus();
  }, [open, dpad, highlighted]);

  if (!open || typeof document === "undefined") return null;
  return createPortal(
    <div
      className="fixed inset-0 z-[70] bg-black/50 backdrop-blur-[1px]"
      data-testid="action-menu-backdrop"
      onClick={close}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (CLOSE_KEYS.has(event.key)) close();
      }}
    >
      <div
        ref={menuRef}
        role="menu"
        aria-label={title}
        data-action-source={source}
        className="absolute w-52 rounded-xl border border-[#2a3154] bg-[#111827] shadow-[0_24px_80px_rgba(0,0,0,0.45)] overflow-hidden py-1 backdrop-blur"
        style={position}
        onClick={(event) => event.stopPropagation()}
      >
        {header ? <div className="border-b border-[#2a3154] px-4 py-3">{header}</div> : null}
        {items.map((item, index) => {
          const pressed = pressedId === item.id;
          return (
            <button
              key={item.id}
              ref={(element) => {
                itemRefs.current[index] = element;
              }}
              type="button"
              role="menuitem"
              disabled={Boolean(item.disabled) || pressed}
              className={joinClassNames(menuItemClasses(item, { dpad, highlighted: index === highlighted, pressed }))}
              onClick={() => activate(item)}
            >
              {item.icon}
              <span>{item.label}</span>
            </button>
          );
        })}
      </div>
    </div>,
    document.body,
  );
}
