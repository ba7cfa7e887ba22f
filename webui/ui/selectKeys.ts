/** Keys that select the focused element: the keyboard's Enter keys and a TV remote's select key. */
export const SELECT_KEYS: readonly string[] = ["Enter", "NumpadEnter", "Select"];

export function isSelectKey(key: string): boolean {
  return SELECT_KEYS.includes(key);
}

/** Window events a TV host dispatches for its remote's select key; this desktop program never does. */
export const NATIVE_SELECT_TAP_EVENT = "orvane-native-select-tap";
export const NATIVE_SELECT_LONG_EVENT = "orvane-native-select-long";
