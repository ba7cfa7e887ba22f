// What the category manager is busy with: loading the categories (and fetching them from the
// provider when the cache has none or a reload asks for it), storing their visibility or their
// order chosen in move mode, and storing an order dropped by the pointer. Any of them makes the
// manager busy; the last failure stays on its error line until the next attempt.

export interface CategoryManagerWork {
  loading: boolean;
  fetching: boolean;
  saving: boolean;
  /** The control a visibility save was started from, which shows its spinner and gets the focus back. */
  savingKey: string | null;
  reordering: boolean;
  error: string | null;
  /** How many loads have ended well: each hands the focus to "Reload". */
  loads: number;
}

export type CategoryManagerEvent =
  | { type: "load-started" }
  | { type: "fetch-started" }
  | { type: "load-succeeded" }
  | { type: "load-failed"; message: string }
  | { type: "save-started"; key: string | null }
  | { type: "save-failed"; message: string }
  | { type: "save-ended" }
  | { type: "reorder-started" }
  | { type: "reorder-failed"; message: string }
  | { type: "reorder-ended" };

export const startingCategoryManagerWork: CategoryManagerWork = {
  loading: true,
  fetching: false,
  saving: false,
  savingKey: null,
  reordering: false,
  error: null,
  loads: 0,
};

export const isBusy = (work: CategoryManagerWork) => work.loading || work.fetching || work.saving || work.reordering;

export function categoryManagerWork(state: CategoryManagerWork, event: CategoryManagerEvent): CategoryManagerWork {
  switch (event.type) {
    case "load-started":
      return { ...state, loading: true, fetching: false, error: null };
    case "fetch-started":
      return { ...state, fetching: true };
    case "load-succeeded":
      return { ...state, loading: false, fetching: false, loads: state.loads + 1 };
    case "load-failed":
      return { ...state, loading: false, fetching: false, error: event.message };
    case "save-started":
      return { ...state, saving: true, savingKey: event.key, error: null };
    case "save-failed":
    case "reorder-failed":
      return { ...state, error: event.message };
    case "save-ended":
      return { ...state, saving: false, savingKey: null };
    case "reorder-started":
      return { ...state, reordering: true, error: null };
    case "reorder-ended":
      return { ...state, reordering: false };
  }
}
