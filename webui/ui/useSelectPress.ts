import { useEffect, useRef } from "react";
import { focusedElementFocusKey } from "./focusKeys.ts";
import { NATIVE_SELECT_LONG_EVENT, NATIVE_SELECT_TAP_EVENT } from "./selectKeys.ts";
import { SelectPress, type SelectPressOptions } from "./selectPress.ts";
import { currentSpatialFocusKey } from "./spatialNavigation.ts";

export type { PointAnchor, SelectPressOptions } from "./selectPress.ts";

// The handlers a caller spreads onto its element, named once: they are the press's own bound fields.
const HANDLER_NAMES = [
  "onEnterPress",
  "onEnterRelease",
  "onClick",
  "onKeyDown",
  "onKeyUp",
  "onPointerDown",
  "onPointerUp",
  "onPointerLeave",
  "onPointerCancel",
  "onContextMenu",
  "onBlur",
] as const;

export type SelectPressHandlers = Pick<SelectPress, (typeof HANDLER_NAMES)[number]>;

/** Handlers for the caller's element; the first two go to `useSpatialFocusable`. */
export function useSelectPress(options: SelectPressOptions): SelectPressHandlers {
  const latest = useRef(options);
  latest.current = options;
  const pressRef = useRef<{ press: SelectPress; handlers: SelectPressHandlers } | null>(null);
  pressRef.current ??= handlersOf(new SelectPress(() => latest.current));
  const { press, handlers } = pressRef.current;

  const { focusKey } = options;
  const hasLongSelect = Boolean(options.onLongSelect);

  useEffect(() => {
    const onTap = () => {
      if (currentSpatialFocusKey() === focusKey || focusedElementFocusKey() === focusKey) latest.current.onSelect();
    };
    // Only the library's focus key is asked here; with its service not started it never matches.
    const onLong = () => {
      if (currentSpatialFocusKey() === focusKey) press.fireLongSelect(undefined, false);
    };
    window.addEventListener(NATIVE_SELECT_TAP_EVENT, onTap);
    if (hasLongSelect) window.addEventListener(NATIVE_SELECT_LONG_EVENT, onLong);
    return () => {
      window.removeEventListener(NATIVE_SELECT_TAP_EVENT, onTap);
      window.removeEventListener(NATIVE_SELECT_LONG_EVENT, onLong);
    };
  }, [focusKey, hasLongSelect, press]);

  useEffect(() => () => press.dispose(), [press]);

  return handlers;
}

// A plain object of the handlers alone, so that callers can spread it onto an element.
function handlersOf(press: SelectPress): { press: SelectPress; handlers: SelectPressHandlers } {
  const handlers = Object.fromEntries(HANDLER_NAMES.map((name) => [name, press[name]])) as SelectPressHandlers;
  return { press, handlers };
}
