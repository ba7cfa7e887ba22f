// The one door to the spatial-navigation library. Its service is never started here: registration
// only records the element, so `focused` stays false, moves and set-focus do nothing and the
// current focus key is empty. Focus moves by the document's own focus and the pages' key handlers,
// which find elements by their data-focus-key attribute.
import {
  SpatialNavigation,
  useFocusable,
  type LayoutAdapter,
  type UseFocusableConfig,
  type UseFocusableResult,
} from "@noriginmedia/norigin-spatial-navigation";

// The library measures each element it registers through a layout adapter that only its start
// creates; unstarted, every registration would end in a rejected promise. This adapter measures
// nothing, listens to nothing and moves no focus, so the service stays as idle as it is meant to.
const idleLayoutAdapter: LayoutAdapter = {
  addEventListeners: () => {},
  removeEventListeners: () => {},
  measureLayout: async (component) => ({
    left: 0,
    top: 0,
    right: 0,
    bottom: 0,
    width: 0,
    height: 0,
    x: 0,
    y: 0,
    node: component.node,
  }),
  blurNode: () => {},
  focusNode: () => {},
};
const service = SpatialNavigation as unknown as { layoutAdapter?: LayoutAdapter };
service.layoutAdapter ??= idleLayoutAdapter;

export type SpatialFocusableOptions<P = object> = Pick<
  UseFocusableConfig<P>,
  | "focusable"
  | "focusKey"
  | "isFocusBoundary"
  | "preferredChildFocusKey"
  | "extraProps"
  | "onEnterPress"
  | "onEnterRelease"
  | "onArrowPress"
  | "onFocus"
  | "onBlur"
>;

export function useSpatialFocusable<P = object, E = HTMLElement>(
  options: SpatialFocusableOptions<P> = {},
): UseFocusableResult<E> {
  const {
    focusable = true,
    focusKey,
    isFocusBoundary,
    preferredChildFocusKey,
    extraProps,
    onEnterPress,
    onEnterRelease,
    onArrowPress,
    onFocus,
    onBlur,
  } = options;
  return useFocusable<P, E>({
    focusable,
    focusKey,
    isFocusBoundary,
    preferredChildFocusKey,
    extraProps,
    onEnterPress,
    onEnterRelease,
    onArrowPress,
    onFocus,
    onBlur,
  });
}

/** Asks the service to focus the element registered under the key; an unknown key does nothing. */
export function setSpatialFocus(focusKey: string): void {
  void SpatialNavigation.setFocus(focusKey);
}

export function pauseSpatialNavigation(): void {
  SpatialNavigation.pause();
}

export function resumeSpatialNavigation(): void {
  SpatialNavigation.resume();
}

export function currentSpatialFocusKey(): string {
  return SpatialNavigation.getCurrentFocusKey() ?? "";
}
