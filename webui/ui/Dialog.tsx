import { X } from "lucide-react";
import {
  createContext,
  forwardRef,
  useContext,
  useEffect,
  useImperativeHandle,
  useRef,
  type HTMLAttributes,
  type ReactNode,
  type RefObject,
} from "react";
import { createPortal } from "react-dom";
import { NATIVE_SELECT_TAP_EVENT } from "./selectKeys.ts";
import { dialogKeyAction, focusableElements, steppedIndex } from "./dialogFocus.ts";
import { joinClassNames } from "./joinClassNames.ts";
import { openKeyLayer } from "./keyLayers.ts";
import { replaceNativeBackHandler } from "./nativeBack.ts";

interface DialogState {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const DialogContext = createContext<DialogState | null>(null);

export function Dialog({
  open = false,
  onOpenChange,
  children,
}: {
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  children?: ReactNode;
}) {
  return (
    <DialogContext.Provider value={{ open, onOpenChange: onOpenChange ?? (() => {}) }}>
      {children}
    </DialogContext.Provider>
  );
}

function useDialog(): DialogState {
  const state = useContext(DialogContext);
  if (!state) throw new Error("Dialog components must be used inside <Dialog>");
  return state;
}

/** While open: focus moves inside the box, keys are taken before any page handler, back closes. */
function useFocusTrap(open: boolean, box: RefObject<HTMLDivElement | null>, close: () => void): void {
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement;
    const layer = openKeyLayer();
    const frame = requestAnimationFrame(() => {
      if (box.current) focusableElements(box.current)[0]?.focus();
    });
    const selectFocused = () => {
      const focused = document.activeElement;
      if (focused instanceof HTMLElement && box.current?.contains(focused)) focused.click();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!layer.isTop()) return;
      const action = dialogKeyAction(event.key, event.shiftKey);
      if (!action) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (action.kind === "close") closeRef.current();
      else if (action.kind === "select") selectFocused();
      else if (box.current) {
        const list = focusableElements(box.current);
        const next = list[steppedIndex(list.length, list.indexOf(document.activeElement as HTMLElement), action.step)];
        next?.focus();
      }
    };
    const onNativeTap = () => {
      if (layer.isTop()) selectFocused();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener(NATIVE_SELECT_TAP_EVENT, onNativeTap);
    const restoreBack = replaceNativeBackHandler(() => {
      closeRef.current();
      return true;
    });
    return () => {
      cancelAnimationFrame(frame);
      restoreBack();
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener(NATIVE_SELECT_TAP_EVENT, onNativeTap);
      layer.remove();
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [open, box]);
}

export const DialogOverlay = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(function DialogOverlay(
  { className, ...props },
  ref,
) {
  return <div ref={ref} className={joinClassNames("fixed inset-0 z-50 bg-black/80", className)} {...props} />;
});
DialogOverlay.displayName = "DialogOverlay";

export const DialogContent = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(function DialogContent(
  { className, children, onClick, ...props },
  ref,
) {
  const { open, onOpenChange } = useDialog();
  const box = useRef<HTMLDivElement | null>(null);
  useImperativeHandle(ref, () => box.current as HTMLDivElement, []);
  const close = () => onOpenChange(false);
  useFocusTrap(open, box, close);

  if (!open || typeof document === "undefined") return null;
  return createPortal(
    <>
      <DialogOverlay onClick={close} />
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        className={joinClassNames(
          "fixed left-[50%] top-[50%] z-50 grid w-full max-w-lg translate-x-[-50%] translate-y-[-50%] gap-4 rounded-xl border border-[#1a2040] bg-[#111118] p-6 text-white shadow-lg",
          className,
        )}
        onClick={(event) => {
          event.stopPropagation();
          onClick?.(event);
        }}
        {...props}
      >
        {children}
        <button
          type="button"
          onClick={close}
          className="absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none focus:ring-2 focus:ring-white/30"
        >
          <X size={16} />
          <span className="sr-only">Close</span>
        </button>
      </div>
    </>,
    document.body,
  );
});
DialogContent.displayName = "DialogContent";

type DivProps = HTMLAttributes<HTMLDivElement>;

export function DialogHeader({ className, ...props }: DivProps) {
  return <div className={joinClassNames("flex flex-col space-y-1.5 text-left", className)} {...props} />;
}
DialogHeader.displayName = "DialogHeader";

export function DialogFooter({ className, ...props }: DivProps) {
  return (
    <div
      className={joinClassNames("flex flex-col-reverse sm:flex-row sm:justify-end sm:space-x-2", className)}
      {...props}
    />
  );
}
DialogFooter.displayName = "DialogFooter";

export const DialogTitle = forwardRef<HTMLHeadingElement, HTMLAttributes<HTMLHeadingElement>>(function DialogTitle(
  { className, ...props },
  ref,
) {
  return (
    <h2 ref={ref} className={joinClassNames("text-lg font-semibold leading-none tracking-tight", className)} {...props} />
  );
});
DialogTitle.displayName = "DialogTitle";

export const DialogDescription = forwardRef<HTMLParagraphElement, HTMLAttributes<HTMLParagraphElement>>(
  function DialogDescription({ className, ...props }, ref) {
    return <p ref={ref} className={joinClassNames("text-sm text-zinc-400", className)} {...props} />;
  },
);
DialogDescription.displayName = "DialogDescription";
