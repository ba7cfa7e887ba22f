// Turns clicks, select keys, pointer holds and context menus into one select or one long select.
// The long flag marks that a long select fired, so the release or click ending it selects nothing.
import { isSelectKey } from "./selectKeys.ts";

export interface PointAnchor {
  type: "point";
  x: number;
  y: number;
}

export interface SelectPressOptions {
  focusKey: string;
  onSelect: () => void;
  onLongSelect?: (anchor?: PointAnchor) => void;
  longPressMs?: number;
}

interface StoppableEvent {
  preventDefault(): void;
  stopPropagation(): void;
}
interface KeyEvent extends StoppableEvent {
  key: string;
}
interface PointerPosition {
  clientX: number;
  clientY: number;
}
interface PointerEvent extends PointerPosition {
  button: number;
}

export const DEFAULT_LONG_PRESS_MS = 600;

export class SelectPress {
  private pressTimer: ReturnType<typeof setTimeout> | undefined;
  private contextMenuTimer: ReturnType<typeof setTimeout> | undefined;
  private longFired = false;

  constructor(private readonly options: () => SelectPressOptions) {}

  private get longPressMs(): number {
    return this.options().longPressMs ?? DEFAULT_LONG_PRESS_MS;
  }

  private clearPressTimer(): void {
    clearTimeout(this.pressTimer);
    this.pressTimer = undefined;
  }

  private clearTimers(): void {
    this.clearPressTimer();
    clearTimeout(this.contextMenuTimer);
    this.contextMenuTimer = undefined;
  }

  /** `fromPointer` is false only for a host's native long event, whose release sends no click. */
  fireLongSelect(anchor?: PointAnchor, fromPointer = true): void {
    const { onLongSelect } = this.options();
    if (!onLongSelect) return;
    this.longFired = fromPointer;
    this.clearPressTimer();
    if (anchor) onLongSelect(anchor);
    else onLongSelect();
  }

  private startPress(anchor?: PointAnchor): void {
    this.pressTimer = setTimeout(() => {
      this.pressTimer = undefined;
      this.fireLongSelect(anchor);
    }, this.longPressMs);
  }

  private startKeyPress(): void {
    if (!this.options().onLongSelect || this.pressTimer !== undefined || this.longFired) return;
    this.startPress();
  }

  private cancelPress(): void {
    this.clearPressTimer();
    this.longFired = false;
  }

  private release(): void {
    const fired = this.longFired;
    this.longFired = false;
    this.clearPressTimer();
    if (!fired) this.options().onSelect();
  }

  private get hasLong(): boolean {
    return Boolean(this.options().onLongSelect);
  }

  readonly onEnterPress = (): void => {
    if (this.hasLong) this.startKeyPress();
    else this.options().onSelect();
  };

  readonly onEnterRelease = (): void => {
    if (this.hasLong) this.release();
  };

  readonly onClick = (event: StoppableEvent): void => {
    if (this.longFired) {
      this.longFired = false;
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    this.options().onSelect();
  };

  readonly onKeyDown = (event: KeyEvent): void => {
    if (!this.hasLong || !isSelectKey(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    this.startKeyPress();
  };

  readonly onKeyUp = (event: KeyEvent): void => {
    if (!this.hasLong || !isSelectKey(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    this.release();
  };

  readonly onPointerDown = (event: PointerEvent): void => {
    if (!this.hasLong || event.button !== 0) return;
    this.clearTimers();
    this.longFired = false;
    this.startPress({ type: "point", x: event.clientX, y: event.clientY });
  };

  readonly onPointerUp = (): void => {
    this.clearPressTimer();
  };

  readonly onPointerLeave = (): void => {
    this.cancelPress();
  };

  readonly onPointerCancel = (): void => {
    this.cancelPress();
  };

  readonly onBlur = (): void => {
    this.clearPressTimer();
  };

  readonly onContextMenu = (event: StoppableEvent & PointerPosition): void => {
    if (!this.hasLong) return;
    event.preventDefault();
    event.stopPropagation();
    if (this.longFired) return;
    this.fireLongSelect({ type: "point", x: event.clientX, y: event.clientY });
    this.contextMenuTimer = setTimeout(() => {
      this.contextMenuTimer = undefined;
      this.longFired = false;
    }, 0);
  };

  dispose(): void {
    this.clearTimers();
  }
}
