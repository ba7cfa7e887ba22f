// Open dialogs and menus each listen to keys on the window in the capture phase. Listeners run in
// the order they were added, so without this the first one opened would take Escape from one
// opened over it; only the most recently opened layer handles keys.

export interface KeyLayer {
  isTop(): boolean;
  remove(): void;
}

const layers: object[] = [];

export function openKeyLayer(): KeyLayer {
  const token = {};
  layers.push(token);
  return {
    isTop: () => layers.at(-1) === token,
    remove() {
      const index = layers.indexOf(token);
      if (index >= 0) layers.splice(index, 1);
    },
  };
}
