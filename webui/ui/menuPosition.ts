export interface MenuAnchor {
  type: "point";
  x: number;
  y: number;
}

export interface MenuPosition {
  left: number | string;
  top: number | string;
  transform?: string;
}

export interface MenuSize {
  width: number;
  height: number;
}

const EDGE = 12;
export const DEFAULT_MENU_SIZE: MenuSize = { width: 220, height: 340 };

function isPointAnchor(anchor: unknown): anchor is MenuAnchor {
  const a = anchor as Partial<MenuAnchor> | null | undefined;
  return a?.type === "point" && typeof a.x === "number" && typeof a.y === "number";
}

function windowViewport(): MenuSize | null {
  return typeof window === "undefined" ? null : { width: window.innerWidth, height: window.innerHeight };
}

/** A point anchor keeps the menu 12 px inside the viewport; anything else centres it. */
export function computeMenuPosition(
  anchor: unknown,
  size: MenuSize = DEFAULT_MENU_SIZE,
  viewport: MenuSize | null = windowViewport(),
): MenuPosition {
  if (!isPointAnchor(anchor)) return { left: "50%", top: "50%", transform: "translate(-50%, -50%)" };
  if (!viewport) return { left: anchor.x, top: anchor.y };
  return {
    left: Math.min(Math.max(EDGE, anchor.x), Math.max(EDGE, viewport.width - size.width - EDGE)),
    top: Math.min(Math.max(EDGE, anchor.y), Math.max(EDGE, viewport.height - size.height - EDGE)),
  };
}
